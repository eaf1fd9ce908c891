// A line's terminals as TAPI sees them (LINEDEVCAPS' capabilities and texts, the modes in
// LINEDEVSTATUS, LINEADDRESSSTATUS and LINECALLINFO), lineSetTerminal on the line, an address and
// a call, and the media modes an idle or busy line can take.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tapi/TapiVersions.h"
#include "tests/framework/LineSideFixture.h"
#include "tests/support/CanaryBuffer.h"

namespace vxtest {
namespace {

constexpr DWORD kHandset = 0;  // the fixture line's one terminal

class LineTerminalsTest : public LineSideTest {
protected:
    void SetUp() override { StartAndOpen(); }

    // One DWORD of modes per terminal, copied from the variable part of LINEDEVSTATUS.
    std::vector<DWORD> LineModes() {
        CanaryBuffer buffer(256);
        EXPECT_EQ(TSPI_lineGetLineDevStatus(handle_, buffer.As<LINEDEVSTATUS>()), 0);
        const auto& status = *buffer.As<LINEDEVSTATUS>();
        return DwordsAt(status, status.dwTerminalModesOffset, status.dwTerminalModesSize);
    }
    std::vector<DWORD> AddressModes(DWORD id) {
        CanaryBuffer buffer(256);
        EXPECT_EQ(TSPI_lineGetAddressStatus(handle_, id, buffer.As<LINEADDRESSSTATUS>()), 0);
        const auto& status = *buffer.As<LINEADDRESSSTATUS>();
        return DwordsAt(status, status.dwTerminalModesOffset, status.dwTerminalModesSize);
    }
    // LINECALLINFO has a much larger fixed part than the status structures, so this buffer is
    // bigger.
    std::vector<DWORD> CallModes(HDRVCALL call) {
        CanaryBuffer buffer(2048);
        EXPECT_EQ(TSPI_lineGetCallInfo(call, buffer.As<LINECALLINFO>()), 0);
        const auto& info = *buffer.As<LINECALLINFO>();
        return DwordsAt(info, info.dwTerminalModesOffset, info.dwTerminalModesSize);
    }
    DWORD AvailableMediaModes() {
        // Only a fixed field is read here, so a buffer of the bare structure size is enough.
        CanaryBuffer buffer(sizeof(LINEDEVSTATUS));
        EXPECT_EQ(TSPI_lineGetLineDevStatus(handle_, buffer.As<LINEDEVSTATUS>()), 0);
        return buffer.As<LINEDEVSTATUS>()->dwAvailableMediaModes;
    }
};

TEST_F(LineTerminalsTest, SetTerminalOnLineAddressOrCallReachesEveryLevel) {
    const RefPtr<CTSPICallAppearance> call = CallIn(LINECALLSTATE_CONNECTED);
    const HDRVCALL handle = ToCallHandle(call.Get());
    // The fixture line has a single terminal, so every level reports a single DWORD.
    const std::vector<DWORD> initial{LineSideTestLine::kTerminalModes};
    ASSERT_EQ(LineModes(), initial);
    ASSERT_EQ(AddressModes(1), initial);
    ASSERT_EQ(CallModes(handle), initial);

    struct Case {
        const char* what;
        DWORD select;
        DWORD addressId;
        DWORD modes;
        DWORD enable;
        DWORD modesAfter;
    };
    constexpr DWORD kButtons = LINETERMMODE_BUTTONS;
    constexpr DWORD kLamps = LINETERMMODE_LAMPS;
    constexpr DWORD kDisplay = LINETERMMODE_DISPLAY;
    // The cases build on each other, each starting from the last one's modes: buttons plus lamps,
    // then buttons removed leaves lamps, then the display is added to give lamps and display.
    const Case cases[] = {
        {"the line gains lamps", LINECALLSELECT_LINE, 0, kLamps, 1, kButtons | kLamps},
        {"address 1 drops the buttons", LINECALLSELECT_ADDRESS, 1, kButtons, 0, kLamps},
        {"the call gains the display", LINECALLSELECT_CALL, 0, kDisplay, 1, kLamps | kDisplay},
    };
    // The ids begin at 101 because each case increments before its call, so every request has its
    // own id in the recorder.
    DRV_REQUESTID id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The event counts are taken before each call so that the checks below only look at events
        // the call raised.
        const std::size_t lineEvents = LineEvents(LINE_LINEDEVSTATE, LINEDEVSTATE_TERMINALS);
        const std::size_t addressEvents = AddressStateEvents(1, LINEADDRESSSTATE_TERMINALS);
        const std::size_t callEvents = LineEvents(LINE_CALLINFO, LINECALLINFOSTATE_TERMINAL);
        ++id;
        // An accepted asynchronous request returns its own id; the fixture completes it with 0 at
        // once.
        EXPECT_EQ(TSPI_lineSetTerminal(id, handle_, c.addressId, handle, c.select, c.modes,
                                       kHandset, c.enable),
                  static_cast<LONG>(id));
        EXPECT_EQ(Completions(id), std::vector<LONG>{0});
        // A terminal's modes are the line's: whichever object asked, every level follows.
        const std::vector<DWORD> expected{c.modesAfter};
        EXPECT_EQ(LineModes(), expected);
        EXPECT_EQ(AddressModes(0), expected);
        EXPECT_EQ(AddressModes(1), expected);
        EXPECT_EQ(CallModes(handle), expected);
        EXPECT_GT(LineEvents(LINE_LINEDEVSTATE, LINEDEVSTATE_TERMINALS), lineEvents);
        EXPECT_GT(AddressStateEvents(1, LINEADDRESSSTATE_TERMINALS), addressEvents);
        EXPECT_GT(LineEvents(LINE_CALLINFO, LINECALLINFOSTATE_TERMINAL), callEvents);
    }
    // A terminal the line lacks is accepted and changes nothing; a select TAPI does not know,
    // an address or a call that is not there are refused.
    EXPECT_EQ(TSPI_lineSetTerminal(110, handle_, 0, nullptr, LINECALLSELECT_LINE, kButtons, 5, 1),
              110);
    EXPECT_EQ(LineModes(), (std::vector<DWORD>{kLamps | kDisplay}));
    // 8 is not one of the LINECALLSELECT values TAPI defines.
    EXPECT_EQ(TSPI_lineSetTerminal(111, handle_, 0, nullptr, 8, kButtons, kHandset, 1),
              LINEERR_INVALPARAM);
    // The fixture line has addresses 0 and 1 only.
    EXPECT_EQ(TSPI_lineSetTerminal(112, handle_, 2, nullptr, LINECALLSELECT_ADDRESS, kButtons,
                                   kHandset, 1),
              LINEERR_INVALADDRESSID);
    // 0x9 is not the handle of any live call, so the call is refused before anything changes.
    EXPECT_EQ(TSPI_lineSetTerminal(113, handle_, 0, reinterpret_cast<HDRVCALL>(0x9),
                                   LINECALLSELECT_CALL, kButtons, kHandset, 1),
              LINEERR_INVALCALLHANDLE);
}

TEST_F(LineTerminalsTest, ATerminalThatComesOrGoesReachesAddressesAndCalls) {
    const RefPtr<CTSPICallAppearance> call = CallIn(LINECALLSTATE_CONNECTED, 1);
    const HDRVCALL handle = ToCallHandle(call.Get());
    // AddTerminal returns the new terminal's index; the handset already holds 0, so the speaker
    // gets 1.
    const std::size_t added = TheLine()->AddTerminal(
        u"Speaker", {LINETERMDEV_SPEAKER, LINETERMMODE_MEDIAFROMLINE, LINETERMSHARING_PRIVATE},
        LINETERMMODE_MEDIAFROMLINE);
    EXPECT_EQ(added, 1u);
    const std::vector<DWORD> both{LineSideTestLine::kTerminalModes, LINETERMMODE_MEDIAFROMLINE};
    EXPECT_EQ(LineModes(), both);
    EXPECT_EQ(AddressModes(1), both);
    EXPECT_EQ(CallModes(handle), both);
    // Removing the handset moves the speaker to index 0, which is why later checks see only the
    // speaker's modes.
    EXPECT_TRUE(TheLine()->RemoveTerminal(kHandset));
    // Removing an index the line does not have fails and raises no event.
    EXPECT_FALSE(TheLine()->RemoveTerminal(5));
    const std::vector<DWORD> speaker{LINETERMMODE_MEDIAFROMLINE};
    EXPECT_EQ(LineModes(), speaker);
    EXPECT_EQ(AddressModes(0), speaker);
    EXPECT_EQ(CallModes(handle), speaker);
    // One event for the speaker being added and one for the handset being removed.
    EXPECT_EQ(LineEvents(LINE_LINEDEVSTATE, LINEDEVSTATE_TERMINALS), 2u);
    // Without terminals the line offers no terminal setting.
    EXPECT_TRUE(TheLine()->RemoveTerminal(0));
    EXPECT_EQ(TheLine()->GetLineDevStatus().dwLineFeatures & LINEFEATURE_SETTERMINAL, 0u);
    EXPECT_EQ(TSPI_lineSetTerminal(120, handle_, 0, nullptr, LINECALLSELECT_LINE,
                                   LINETERMMODE_BUTTONS, 0, 1),
              LINEERR_OPERATIONUNAVAIL);
}

TEST_F(LineTerminalsTest, DevCapsCarryTerminalsByVersionWithinTheBuffer) {
    struct VersionCase {
        DWORD version;
        DWORD fixedSize;
    };
    // The fixed size of LINEDEVCAPS that each TAPI version knows.
    constexpr VersionCase kVersions[] = {
        {TAPI_VERSION1_0, 236}, {TAPI_VERSION1_4, 240}, {TAPI_VERSION2_0, 252},
        {TAPI_VERSION2_2, 268}, {TAPI_VERSION3_0, 292},
    };
    for (const VersionCase& v : kVersions) {
        // The full answer's size, from a roomy buffer.
        CanaryBuffer roomy(4096);
        ASSERT_EQ(TSPI_lineGetDevCaps(kLineBase, v.version, 0, roomy.As<LINEDEVCAPS>()), 0);
        const DWORD needed = roomy.As<LINEDEVCAPS>()->dwNeededSize;
        // dwNeededSize counts the newest fixed part; this version's answer is shorter by the
        // fields it does not know.
        const DWORD whole = needed - (sizeof(LINEDEVCAPS) - v.fixedSize);
        // Totals just around the fixed part, plus whole - 2, where the variable part cannot fit,
        // and whole, where everything fits.
        for (const GatherSizeCase& s : GatherSizesAround(v.fixedSize)) {
            for (const DWORD total : {s.total, whole - 2, whole}) {
                SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << v.version
                                                << std::dec << " total " << total);
                CanaryBuffer buffer(total);
                const LONG result =
                    TSPI_lineGetDevCaps(kLineBase, v.version, 0, buffer.As<LINEDEVCAPS>());
                const auto& caps = *buffer.As<LINEDEVCAPS>();
                if (total < v.fixedSize) {
                    EXPECT_EQ(result, LINEERR_STRUCTURETOOSMALL);
                    // A refused buffer is written no further than dwNeededSize.
                    EXPECT_TRUE(buffer.UntouchedFrom(offsetof(LINEDEVCAPS, dwUsedSize)));
                    continue;
                }
                ASSERT_EQ(result, 0);
                EXPECT_EQ(caps.dwNeededSize, needed);
                EXPECT_LE(caps.dwUsedSize, total);
                EXPECT_TRUE(buffer.UntouchedFrom(caps.dwUsedSize));
                // A buffer smaller than the whole answer is only checked for staying within its
                // size and reporting the full need.
                if (total < whole) continue;
                EXPECT_EQ(caps.dwUsedSize, whole);
                ASSERT_EQ(caps.dwTerminalCapsSize, sizeof(LINETERMCAPS));
                LINETERMCAPS terminal{};
                std::memcpy(&terminal, reinterpret_cast<const BYTE*>(&caps) +
                                           caps.dwTerminalCapsOffset,
                            sizeof terminal);
                EXPECT_EQ(terminal.dwTermDev, LINETERMDEV_PHONE);
                EXPECT_EQ(terminal.dwTermSharing, LINETERMSHARING_PRIVATE);
                // The name cut to the entry size: three characters and the NUL.
                EXPECT_EQ(caps.dwTerminalTextSize, LineSideTestLine::kTerminalTextEntrySize);
                EXPECT_EQ(buffer.Text(caps.dwTerminalTextOffset, caps.dwTerminalTextSize),
                          std::u16string(u"Han\0", 4));
            }
        }
    }
}

TEST_F(LineTerminalsTest, DevStatusCarriesTerminalModesByVersionWithinTheBuffer) {
    struct VersionCase {
        DWORD version;
        DWORD fixedSize;
    };
    for (const VersionCase v : {VersionCase{TAPI_VERSION1_4, 76}, VersionCase{TAPI_VERSION2_0, 88},
                                VersionCase{TAPI_CURRENT_VERSION, 88}}) {
        // The negotiated version sets the fixed size the line writes for LINEDEVSTATUS.
        TheLine()->SetNegotiatedVersion(v.version);
        for (const GatherSizeCase& s : GatherSizesAround(v.fixedSize)) {
            SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << v.version << std::dec
                                            << " total " << s.total);
            CanaryBuffer buffer(s.total);
            ASSERT_EQ(TSPI_lineGetLineDevStatus(handle_, buffer.As<LINEDEVSTATUS>()), s.result);
            const auto& status = *buffer.As<LINEDEVSTATUS>();
            if (s.result != 0) {
                // When the fixed part does not fit, the size reported as needed leaves out the
                // terminal modes DWORD.
                EXPECT_EQ(status.dwNeededSize, sizeof(LINEDEVSTATUS));
                EXPECT_TRUE(buffer.UntouchedFrom(offsetof(LINEDEVSTATUS, dwUsedSize)));
                continue;
            }
            EXPECT_TRUE(buffer.UntouchedFrom(status.dwUsedSize));
            EXPECT_LE(status.dwUsedSize, s.total);
            // A successful answer always reports the full structure plus one modes DWORD, even
            // when the DWORD was left out.
            EXPECT_EQ(status.dwNeededSize, sizeof(LINEDEVSTATUS) + sizeof(DWORD));
            // For example, at version 1.4 a total of 80 bytes (76 + 4) holds the modes, while 79
            // bytes gives a size of 0.
            const bool fits = s.total >= v.fixedSize + sizeof(DWORD);
            EXPECT_EQ(status.dwTerminalModesSize, fits ? sizeof(DWORD) : 0u);
            if (fits) {
                EXPECT_EQ(DwordsAt(status, status.dwTerminalModesOffset,
                                   status.dwTerminalModesSize),
                          std::vector<DWORD>{LineSideTestLine::kTerminalModes});
            }
        }
    }
}

TEST_F(LineTerminalsTest, AvailableMediaModesFollowTheAddressesWithRoom) {
    constexpr DWORD kAddressModes = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_UNKNOWN;
    // Available media modes are the modes of the addresses that can still take a call; at the
    // start no call is on the line.
    EXPECT_EQ(AvailableMediaModes(), kAddressModes) << "idle: both addresses can take a call";
    const RefPtr<CTSPICallAppearance> first = CallIn(LINECALLSTATE_CONNECTED, 0);
    // One connected call fills address 0, yet address 1 can still take a call, so the modes stay.
    EXPECT_EQ(AvailableMediaModes(), kAddressModes) << "address 1 still has room";
    const RefPtr<CTSPICallAppearance> second = CallIn(LINECALLSTATE_CONNECTED, 1);
    // With both addresses full, no mode is available.
    EXPECT_EQ(AvailableMediaModes(), 0u) << "busy: no address has room";
    // Idling the first call gives address 0 its room back, so the modes return.
    first->SetCallState(LINECALLSTATE_IDLE);
    EXPECT_EQ(AvailableMediaModes(), kAddressModes);
}

}  // namespace
}  // namespace vxtest
