// The built provider library's line as TAPI sees it: LINEDEVCAPS by negotiated version and
// buffer size, LINEDEVSTATUS, and opening and closing, through the host's TSPI exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "tapi/TapiStructs.h"
#include "tapi/TapiVersions.h"
#include "tapi/host/CallbackRouter.h"
#include "tapi/host/TapiHost.h"
#include "tests/tapi/ProviderMachine.h"

namespace {

// Name under which machine_ places the built library and which TapiHost::Load opens, so both must
// stay the same string.
constexpr const char* kProviderFile = "vxtapi.tsp";
constexpr DWORD kProviderId = 1;
// Device ID given to Init as the line base; with a profile of one line, 10 is the only line ID,
// and GetDevCaps and Open both address it.
constexpr DWORD kLineBase = 10;
constexpr BYTE kCanary = 0xA5;
// Canary bytes past the announced size, so a write running beyond dwTotalSize lands in bytes the
// test inspects.
constexpr std::size_t kCanaryBytes = 64;
// dwNeededSize of LINEDEVCAPS whatever version was asked for, equal to the fixed part of 3.0 and
// 3.1 in kVersions; a refusal reports exactly this, a success more, since texts follow.
constexpr DWORD kFullCapsSize = 292;
// dwNeededSize of LINEDEVSTATUS in every status case, refused or not, even on a line opened at
// 1.4, where only 76 bytes are used.
constexpr DWORD kFullStatusSize = 88;

// A structure TAPI hands over: `total` bytes announced in dwTotalSize, followed (and filled) by
// canary bytes that must stay as they are.
class Buffer {
public:
    // The vector holds total, 64 canary bytes and 12 more, so the three header DWORDs exist even
    // for a total under 12; for total 236 that is 312 bytes, bytes 0 to 3 set to 236 as
    // dwTotalSize and every other byte 0xA5, dwNeededSize and dwUsedSize included.
    explicit Buffer(DWORD total) : total_(total), bytes_(total + kCanaryBytes + 12, kCanary) {
        std::memcpy(bytes_.data(), &total, sizeof(total));
    }
    template <typename Struct>
    Struct* As() { return reinterpret_cast<Struct*>(bytes_.data()); }
    // Whether every byte from `from` on still holds the canary.
    bool UntouchedFrom(std::size_t from) const {
        // Scans to the end of the vector, past total into the canary and the 12 spare bytes; a
        // `from` at or beyond the size yields true.
        for (std::size_t i = from; i < bytes_.size(); ++i) {
            if (bytes_[i] != kCanary) return false;
        }
        return true;
    }
    DWORD Total() const { return total_; }
    // size counts bytes and becomes size / 2 UTF-16 units: the 56-byte device-class list turns
    // into the 28 units of the expected list.
    std::u16string Text(DWORD offset, DWORD size) const {
        std::u16string text(size / 2, u'\0');
        std::memcpy(text.data(), bytes_.data() + offset, size);
        return text;
    }

private:
    DWORD total_;
    std::vector<BYTE> bytes_;
};

class VxtapiLineTest : public ::testing::Test {
protected:
    // Order matters: the profile must exist before Load, and Init takes the line and phone counts
    // EnumDevices reported; a failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        ASSERT_TRUE(tapitest::WriteProviderProfile(/*lineCount=*/1));
        std::string error;
        host_ = tapi::TapiHost::Load(kProviderFile, &error);
        ASSERT_NE(host_, nullptr) << error;
        const tapi::Enumeration enumeration = host_->EnumDevices(kProviderId);
        ASSERT_EQ(enumeration.result, 0);
        ASSERT_EQ(host_->Init({.provider_id = kProviderId,
                               .line_id_base = kLineBase,
                               .lines = enumeration.lines,
                               .phones = enumeration.phones})
                      .result,
                  0);
    }
    // Shutdown runs only for a loaded host, since a failed Load in SetUp leaves host_ null.
    void TearDown() override {
        if (host_) {
            EXPECT_EQ(host_->Shutdown(TAPI_CURRENT_VERSION, kProviderId), 0);
        }
    }

    LONG GetDevCaps(DWORD version, Buffer& buffer) {
        return host_->Exports().lineGetDevCaps(kLineBase, version, 0, buffer.As<LINEDEVCAPS>());
    }
    LONG Open(DWORD version, HDRVLINE* handle) {
        return host_->Exports().lineOpen(kLineBase, htLine_, handle, version,
                                         tapi::CallbackRouter::LineEventCallback());
    }

    // Declared before host_, so the machine exists before SetUp loads the provider and is
    // destroyed after host_.
    tapitest::ProviderMachine machine_{kProviderFile, VXTAPI_LIBRARY_PATH};
    std::unique_ptr<tapi::TapiHost> host_;
    HTAPILINE htLine_ = reinterpret_cast<HTAPILINE>(0x5150);
};

struct VersionCase {
    DWORD version;
    DWORD fixedSize;
    bool deviceClasses;  // whether the version has the device-class list
};

// Sizes grow with the version, 2.0 and 2.1 sharing 252 and 3.0 and 3.1 sharing 292, which equals
// kFullCapsSize; the device-class list starts at 2.0.
constexpr VersionCase kVersions[] = {
    {TAPI_VERSION1_0, 236, false}, {TAPI_VERSION1_4, 240, false}, {TAPI_VERSION2_0, 252, true},
    {TAPI_VERSION2_1, 252, true},  {TAPI_VERSION2_2, 268, true},  {TAPI_VERSION3_0, 292, true},
    {TAPI_VERSION3_1, 292, true},
};

TEST_F(VxtapiLineTest, DevCapsAnswerByVersionAndBufferSizeWithinTheBuffer) {
    for (const VersionCase& v : kVersions) {
        struct SizeCase {
            DWORD total;
            LONG result;
        };
        // Five sizes per version; for 1.0 they are 12, 232, 236, 242 and 4096, the first two
        // refused as too small and the rest answered.
        const SizeCase sizes[] = {
            {12, LINEERR_STRUCTURETOOSMALL},
            {v.fixedSize - 4, LINEERR_STRUCTURETOOSMALL},
            {v.fixedSize, 0},
            {v.fixedSize + 6, 0},  // room for a part of the texts only
            {4096, 0},
        };
        for (const SizeCase& s : sizes) {
            SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << v.version
                                            << std::dec << " total " << s.total);
            Buffer buffer(s.total);
            ASSERT_EQ(GetDevCaps(v.version, buffer), s.result);
            const LINEDEVCAPS* caps = buffer.As<LINEDEVCAPS>();
            EXPECT_EQ(caps->dwTotalSize, s.total);
            // A refusal writes dwNeededSize only: dwUsedSize and everything after it keep the
            // canary.
            if (s.result != 0) {
                EXPECT_EQ(caps->dwNeededSize, kFullCapsSize);
                EXPECT_TRUE(buffer.UntouchedFrom(offsetof(LINEDEVCAPS, dwUsedSize)));
                continue;
            }
            EXPECT_TRUE(buffer.UntouchedFrom(s.total));
            EXPECT_GE(caps->dwUsedSize, v.fixedSize);
            EXPECT_LE(caps->dwUsedSize, s.total);
            // The provider name is always there to append. The needed size counts the whole
            // fixed part of the newest version, whatever the version asked for.
            EXPECT_GT(caps->dwNeededSize, kFullCapsSize);
            // With room for everything, used falls short of needed by the fixed-part gap: for 1.0,
            // 292 − 236 = 56 bytes.
            if (s.total >= caps->dwNeededSize) {
                EXPECT_EQ(caps->dwUsedSize, caps->dwNeededSize - (kFullCapsSize - v.fixedSize));
                EXPECT_GT(caps->dwProviderInfoSize, 0u);
            }
            // At exactly the fixed size nothing past it fits, so the provider name is left out
            // with size 0.
            if (s.total == v.fixedSize) {
                EXPECT_EQ(caps->dwUsedSize, v.fixedSize);
                EXPECT_EQ(caps->dwProviderInfoSize, 0u);
            }
        }
    }
}

TEST_F(VxtapiLineTest, DevCapsCarryTheDefaultsTheVersionKnows) {
    for (const VersionCase& v : kVersions) {
        SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << v.version);
        Buffer buffer(4096);
        ASSERT_EQ(GetDevCaps(v.version, buffer), 0);
        const LINEDEVCAPS* caps = buffer.As<LINEDEVCAPS>();
        EXPECT_EQ(caps->dwPermanentLineID, 0x00010001u);  // first line of provider 1
        EXPECT_EQ(caps->dwStringFormat, STRINGFORMAT_UNICODE);
        EXPECT_EQ(caps->dwAddressModes, LINEADDRESSMODE_ADDRESSID);
        EXPECT_EQ(caps->dwBearerModes, LINEBEARERMODE_VOICE);
        EXPECT_EQ(caps->dwMediaModes, 0u);
        EXPECT_EQ(caps->dwMaxNumActiveCalls, 1u);
        EXPECT_EQ(caps->dwRingModes, 1u);
        // The module exports lineMakeCall of the feature-giving functions, nothing else.
        EXPECT_EQ(caps->dwDevCapFlags, LINEDEVCAPFLAGS_CALLHUB);
        // The version chooses between the two masks: 1.4 and newer expect the first, 1.0 the
        // second.
        EXPECT_EQ(caps->dwLineStates,
                  v.version >= TAPI_VERSION1_4 ? 0x01F9F9FFu : 0x0009F9FFu);
        if (v.version >= TAPI_VERSION1_4) {
            EXPECT_EQ(caps->dwLineFeatures, LINEFEATURE_MAKECALL);
        }
        if (v.version >= TAPI_VERSION3_0) {
            EXPECT_EQ(caps->dwAvailableTracking, LINECALLHUBTRACKING_ALLCALLS);
            EXPECT_EQ(std::memcmp(&caps->ProtocolGuid, &TAPIPROTOCOL_PSTN, sizeof(GUID)), 0);
        }
        if (v.deviceClasses) {
            // Each name ends in NUL, the list in one more, the text in its own.
            const std::u16string list(u"tapi/line\0tapi/providerid\0\0\0", 28);
            EXPECT_EQ(buffer.Text(caps->dwDeviceClassesOffset, caps->dwDeviceClassesSize), list);
        }
        // Even with 4096 bytes, nothing past dwUsedSize is written.
        EXPECT_TRUE(buffer.UntouchedFrom(caps->dwUsedSize));
    }
}

TEST_F(VxtapiLineTest, DevStatusAnswersByTheOpenedVersionWithinTheBuffer) {
    struct Case {
        DWORD version;
        DWORD total;
        LONG result;
        DWORD used;
    };
    // The status size follows the version the line was opened at: 3.0 uses 88 bytes and 1.4 uses
    // 76, each refused one DWORD short of that, and a 512-byte buffer still gets only the
    // version's size.
    const Case cases[] = {
        {TAPI_VERSION3_0, 12, LINEERR_STRUCTURETOOSMALL, 0},
        {TAPI_VERSION3_0, 84, LINEERR_STRUCTURETOOSMALL, 0},
        {TAPI_VERSION3_0, 88, 0, 88},
        {TAPI_VERSION3_0, 512, 0, 88},
        {TAPI_VERSION1_4, 72, LINEERR_STRUCTURETOOSMALL, 0},
        {TAPI_VERSION1_4, 76, 0, 76},
        {TAPI_VERSION1_4, 512, 0, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << c.version << std::dec
                                        << " total " << c.total);
        HDRVLINE handle = nullptr;
        // Each case opens at its own version and closes at its end, since an open line refuses a
        // second open.
        ASSERT_EQ(Open(c.version, &handle), 0);
        Buffer buffer(c.total);
        LINEDEVSTATUS* status = buffer.As<LINEDEVSTATUS>();
        // Fields TAPI keeps itself are preset only when success is expected: they lie past
        // dwUsedSize, so presetting them would spoil the canary check on refusal, and on success
        // the provider must leave them as set.
        if (c.result == 0) {
            status->dwNumOpens = 3;  // TAPI's own
            status->dwOpenMediaModes = 0x10;
        }
        EXPECT_EQ(host_->Exports().lineGetLineDevStatus(handle, status), c.result);
        EXPECT_EQ(status->dwTotalSize, c.total);
        EXPECT_EQ(status->dwNeededSize, kFullStatusSize);
        if (c.result != 0) {
            EXPECT_TRUE(buffer.UntouchedFrom(offsetof(LINEDEVSTATUS, dwUsedSize)));
        } else {
            EXPECT_EQ(status->dwUsedSize, c.used);
            EXPECT_TRUE(buffer.UntouchedFrom(c.used));
            EXPECT_EQ(status->dwNumOpens, 3u);
            EXPECT_EQ(status->dwOpenMediaModes, 0x10u);
            EXPECT_EQ(status->dwNumActiveCalls, 0u);
            EXPECT_EQ(status->dwSignalLevel, 0xFFFFu);
            EXPECT_EQ(status->dwBatteryLevel, 0xFFFFu);
            EXPECT_EQ(status->dwRoamMode, 2u);
            EXPECT_EQ(status->dwDevStatusFlags,
                      LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE);
            EXPECT_EQ(status->dwLineFeatures, 0u);  // nothing recalculates them here
        }
        ASSERT_EQ(host_->Exports().lineClose(handle), 0);
    }
}

TEST_F(VxtapiLineTest, AnOpenLineRefusesASecondOpenUntilClosed) {
    HDRVLINE handle = nullptr;
    ASSERT_EQ(Open(TAPI_CURRENT_VERSION, &handle), 0);
    ASSERT_NE(handle, nullptr);
    // Preset to a non-null value, so the expected null after the refused open shows that the
    // provider wrote it.
    HDRVLINE second = reinterpret_cast<HDRVLINE>(0x1);
    EXPECT_EQ(Open(TAPI_CURRENT_VERSION, &second), LINEERR_ALLOCATED);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(host_->Exports().lineClose(handle), 0);
    EXPECT_EQ(host_->Exports().lineClose(handle), LINEERR_OPERATIONFAILED);
    ASSERT_EQ(Open(TAPI_CURRENT_VERSION, &second), 0);
    EXPECT_EQ(second, handle);
    EXPECT_EQ(host_->Exports().lineClose(second), 0);
}

}  // namespace

// The built provider's lines have no addresses, so they offer no calls: the host's call
// functions reach the provider and get its refusals, and a refused lineMakeCall leaves the
// driver handle null.
TEST_F(VxtapiLineTest, CallFunctionsThroughTheHostOnALineWithoutAddresses) {
    HDRVLINE line = nullptr;
    ASSERT_EQ(Open(TAPI_CURRENT_VERSION, &line), 0);
    const tapi::CallOutcome made =
        host_->MakeCall(1, line, tapi::CallbackRouter::NewTapiCallHandle(), u"200");
    EXPECT_EQ(made.result, LINEERR_OPERATIONUNAVAIL);
    EXPECT_EQ(made.call, nullptr);
    const tapi::CallOutcome picked =
        host_->Pickup(2, line, 0, tapi::CallbackRouter::NewTapiCallHandle(), u"200", nullptr);
    // Pickup names address 0, which this line lacks, hence LINEERR_INVALADDRESSID.
    EXPECT_EQ(picked.result, LINEERR_INVALADDRESSID);
    EXPECT_EQ(picked.call, nullptr);
    EXPECT_EQ(host_->SetDefaultMediaDetection(line, 0), 0);

    // A call handle the provider never issued; each call function below refuses it with
    // LINEERR_INVALCALLHANDLE.
    const auto forged = reinterpret_cast<HDRVCALL>(0x5151);
    LINECALLINFO info{};
    // dwTotalSize is set to the full structure size, so a refusal can come only from the handle
    // and not from a structure too small.
    info.dwTotalSize = sizeof(info);
    LINECALLSTATUS status{};
    status.dwTotalSize = sizeof(status);
    const LONG results[] = {host_->Answer(3, forged),       host_->Hold(4, forged),
                            host_->Unhold(5, forged),       host_->Drop(6, forged),
                            host_->GetCallInfo(forged, &info), host_->GetCallStatus(forged, &status),
                            host_->CloseCall(forged)};
    for (LONG result : results) EXPECT_EQ(result, LINEERR_INVALCALLHANDLE);
    EXPECT_EQ(host_->Exports().lineClose(line), 0);
}
