// Phones: capabilities and status by version and buffer size, the features the provider
// module's exports allow, the getters and requests, phoneGetData's bounded wait, and the phone
// record of provider data.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/CTSPIPhoneConnection.h"
#include "framework/RequestPayloads.h"
#include "framework/TspiFunctionTable.h"
#include "tests/framework/DeviceFixture.h"
#include "tests/support/CanaryBuffer.h"
#include "tests/support/MemoryStream.h"

namespace vxtest {
namespace {

using namespace std::string_literals;

// Its requests complete with success; phoneGetData fills the area with 0x5A, or waits with
// `holdData` (keeping the request, as a handler that finishes late does).
class TestPhone : public CTSPIPhoneConnection {
public:
    // The two atomics are static and shared by every TestPhone; PhoneTest::TearDown restores them,
    // so one test's hold or zero timeout does not reach the next.
    static constexpr const char* kClassName = "TestPhone";
    static inline std::atomic<bool> holdData{false};
    static inline std::atomic<DWORD> dataTimeout{kGetPhoneDataTimeoutMs};

    const RequestMapEntry* GetRequestMap() const override { return kRequests; }

    // A request that cannot be marked in progress is left alone. With holdData the request is kept
    // in heldRequest and never completed, so GetPhoneData runs out its wait; otherwise the
    // request's own area is filled with 0x5A and the request is completed at once with success.
    bool OnGetData(CTSPIRequest* request, const void* /*data*/) {
        if (!request->MarkInProgress()) return false;
        if (holdData.load()) {
            heldRequest = RefPtr<CTSPIRequest>::Share(request);
            return false;
        }
        auto* get = static_cast<RTGetPhoneData*>(request);
        std::memset(get->GetBuffer(), 0x5A, get->GetSize());
        CompleteRequest(request, 0);
        return false;
    }
    // Completes with 0 only when the request could be marked in progress.
    bool OnSucceed(CTSPIRequest* request, const void* /*data*/) {
        if (request->MarkInProgress()) CompleteRequest(request, 0);
        return false;
    }

    // A completed phoneSetDisplay shows its text where it asked, as the telephone would.
    void OnRequestComplete(CTSPIRequest* request, LONG result) override {
        // The base completion runs first, and only a successful SetDisplay then writes. The text
        // holds block size / 2 characters (an odd last byte is dropped) and is copied out with
        // memcpy rather than read in place; an empty block skips the copy.
        CTSPIPhoneConnection::OnRequestComplete(request, result);
        if (result != 0 || request->GetRequestType() != RequestType::kSetDisplay) return;
        const auto* display = static_cast<RTSetDisplay*>(request);
        const SIZEDDATA& block = display->GetBlock(DisplayBlock::kText);
        std::u16string text(block.GetSize() / sizeof(char16_t), u'\0');
        if (!text.empty()) std::memcpy(text.data(), block.GetPtr(), text.size() * sizeof(char16_t));
        WriteDisplay(display->Get(DisplayField::kRow), display->Get(DisplayField::kColumn), text);
    }
    using CTSPIPhoneConnection::GetDisplayCursor;
    using CTSPIPhoneConnection::ResetDisplay;
    using CTSPIPhoneConnection::SetDisplayCursor;
    using CTSPIPhoneConnection::WriteDisplayAtCursor;

    // Keeps the held request alive after the phone gives it up, so a test can finish it late.
    RefPtr<CTSPIRequest> heldRequest;

protected:
    // Lets a test set the wait to 0 through dataTimeout.
    DWORD GetPhoneDataTimeout() const override { return dataTimeout.load(); }

private:
    // Maps each request type to its handler and ends with kEndOfRequestMap; SetDisplay goes
    // through OnSucceed, whose completion reaches OnRequestComplete above.
    static constexpr RequestMapEntry kRequests[] = {
        {RequestType::kGetPhoneData, &Handler<TestPhone, &TestPhone::OnGetData>},
        {RequestType::kSetPhoneData, &Handler<TestPhone, &TestPhone::OnSucceed>},
        {RequestType::kSetButtonInfo, &Handler<TestPhone, &TestPhone::OnSucceed>},
        {RequestType::kSetLampInfo, &Handler<TestPhone, &TestPhone::OnSucceed>},
        {RequestType::kSetHookswitch, &Handler<TestPhone, &TestPhone::OnSucceed>},
        {RequestType::kSetVolume, &Handler<TestPhone, &TestPhone::OnSucceed>},
        {RequestType::kSetGain, &Handler<TestPhone, &TestPhone::OnSucceed>},
        {RequestType::kSetRing, &Handler<TestPhone, &TestPhone::OnSucceed>},
        {RequestType::kSetDisplay, &Handler<TestPhone, &TestPhone::OnSucceed>},
        {kEndOfRequestMap, nullptr},
    };
};

// Registers TestPhone under kClassName; PhoneTest::SetUp gives that class name to the provider, so
// the phones it builds are TestPhones and the static_cast in StartPhone holds.
const TDynamicCreate::TFactory<TestPhone> testPhoneFactory(TestPhone::kClassName);

const HTAPIPHONE kTapiPhone = reinterpret_cast<HTAPIPHONE>(0x9100);

// Every TSPI phone function, as a module that exports them all.
std::bitset<kTspiFunctionCount> PhoneExports() {
    // Bit i matches entry i of TspiFunctionTable and is set for each name that begins with
    // "TSPI_phone".
    std::bitset<kTspiFunctionCount> mask;
    for (std::size_t i = 0; i < TspiFunctionTable.size(); ++i) {
        if (TspiFunctionTable[i].starts_with("TSPI_phone")) mask.set(i);
    }
    return mask;
}

class PhoneTest : public DeviceTest {
public:
    // Runs before any device is started, so the phone class is already set when StartPhone calls
    // Start.
    void SetUp() override { provider_.SetPhoneClassName(TestPhone::kClassName); }
    void TearDown() override {
        TestPhone::holdData.store(false);
        TestPhone::dataTimeout.store(CTSPIPhoneConnection::kGetPhoneDataTimeoutMs);
    }

    // Starts one line and one phone, the phone built as the provider data would: a 2 x 8
    // display, a call button with a lamp and a feature button without, a handset whose volume
    // can be set, a speaker whose gain can be set, one upload and one download area.
    TestPhone* StartPhone(bool exportPhoneFunctions) {
        // Without this mask the phone offers only the data-area features GETDATA and SETDATA, as
        // the first test checks.
        if (exportPhoneFunctions) provider_.SetExportedFunctionMask(PhoneExports());
        Start(1, 1);
        auto* phone = static_cast<TestPhone*>(device_->GetPhoneByIndex(0));
        phone->SetName(u"Desk");
        // Eight columns by two rows gives 16 cells, which the display tests see as a blank text of
        // 16 spaces.
        phone->SetupDisplay(8, 2);
        // Button 0 is a call button whose function is the message indicator and whose lamp can be
        // off or steady; button 1 has a dummy lamp, so lamp requests for it are refused.
        phone->AddButton(PHONEBUTTONMODE_CALL, PHONEBUTTONFUNCTION_MSGINDICATOR,
                         PHONELAMPMODE_OFF | PHONELAMPMODE_STEADY, PHONELAMPMODE_OFF, u"Line 1");
        phone->AddButton(PHONEBUTTONMODE_FEATURE, PHONEBUTTONFUNCTION_HOLD, PHONELAMPMODE_DUMMY,
                         PHONELAMPMODE_DUMMY, u"");
        // As the getter tests show, the handset's volume (0x100) and the speaker's gain (0x200)
        // can be read, but the speaker's volume cannot.
        phone->AddHookSwitchDevice(PHONEHOOKSWITCHDEV_HANDSET, 0x1F, 0x100, 0xFFFFFFFF, 0xFFFFFFFF,
                                   0xFFFFFFFF, true, false);
        phone->AddHookSwitchDevice(PHONEHOOKSWITCHDEV_SPEAKER, 0x1F, 0xFFFFFFFF, 0x200, 0, 0, false,
                                   true);
        // One upload area for SetPhoneData and one download area for GetPhoneData, each with data
        // id 0; id 1 names neither.
        phone->AddUploadArea(16);
        phone->AddDownloadArea(8);
        return phone;
    }
};

TEST_F(PhoneTest, WithoutPhoneExportsOnlyTheDataAreasAreOffered) {
    TestPhone* phone = StartPhone(false);
    EXPECT_EQ(phone->GetPhoneCaps().dwPhoneFeatures,
              static_cast<DWORD>(PHONEFEATURE_GETDATA | PHONEFEATURE_SETDATA));
    EXPECT_EQ(phone->GetPhoneStatus().dwPhoneFeatures,
              static_cast<DWORD>(PHONEFEATURE_GETDATA | PHONEFEATURE_SETDATA));
    CanaryBuffer info(256);
    CanaryBuffer display(256);
    DWORD value = 0;
    DWORD other = 0;
    const char16_t text[] = u"Hi";
    PHONEBUTTONINFO newInfo{};
    newInfo.dwTotalSize = sizeof newInfo;
    struct Row {
        const char* name;
        std::function<LONG()> call;
    };
    const Row unavailable[] = {
        {"GatherButtonInfo",
         [&] { return phone->GatherButtonInfo(0, info.As<PHONEBUTTONINFO>()); }},
        {"GetDisplay", [&] { return phone->GetDisplay(display.As<VARSTRING>()); }},
        {"GetGain", [&] { return phone->GetGain(PHONEHOOKSWITCHDEV_SPEAKER, &value); }},
        {"GetVolume", [&] { return phone->GetVolume(PHONEHOOKSWITCHDEV_HANDSET, &value); }},
        {"GetHookSwitch", [&] { return phone->GetHookSwitch(&value); }},
        {"GetLamp", [&] { return phone->GetLamp(0, &value); }},
        {"GetRing", [&] { return phone->GetRing(&value, &other); }},
        {"SetButtonInfo", [&] { return phone->SetButtonInfo(1, 0, &newInfo); }},
        {"SetLampInfo", [&] { return phone->SetLampInfo(2, 0, PHONELAMPMODE_STEADY); }},
        {"SetGain", [&] { return phone->SetGain(3, PHONEHOOKSWITCHDEV_SPEAKER, 1); }},
        {"SetVolume", [&] { return phone->SetVolume(4, PHONEHOOKSWITCHDEV_HANDSET, 1); }},
        {"SetHookSwitch",
         [&] {
             return phone->SetHookSwitch(5, PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHMODE_MIC);
         }},
        {"SetRing", [&] { return phone->SetRing(6, 0, 1); }},
        {"SetDisplay", [&] { return phone->SetDisplay(7, 0, 0, text, sizeof text); }},
    };
    // Each of these requests is refused without being queued.
    for (const Row& row : unavailable) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), PHONEERR_OPERATIONUNAVAIL);
    }
    // Both buffers stay untouched past their first 4 bytes, dwTotalSize, so not even dwNeededSize
    // is filled in on these refusals.
    EXPECT_TRUE(info.UntouchedFrom(4));
    EXPECT_TRUE(display.UntouchedFrom(4));

    // The data areas pass their feature test whatever the module exports.
    const BYTE upload[4] = {1, 2, 3, 4};
    // SetPhoneData is asynchronous and returns its request id 8; data id 1 has no upload area.
    EXPECT_EQ(phone->SetPhoneData(8, 0, upload, sizeof upload), 8);
    EXPECT_EQ(phone->SetPhoneData(9, 1, upload, sizeof upload), PHONEERR_INVALDATAID);
    BYTE download[8] = {};
    // GetPhoneData waits for its request and returns 0; OnGetData filled all 8 bytes with 0x5A.
    EXPECT_EQ(phone->GetPhoneData(0, download, sizeof download), 0);
    EXPECT_EQ(download[7], 0x5A);
    EXPECT_EQ(phone->GetPhoneData(1, download, sizeof download), PHONEERR_INVALDATAID);
}

TEST_F(PhoneTest, CapabilitiesByVersionAndBufferSize) {
    TestPhone* phone = StartPhone(true);
    struct Version {
        DWORD version;
        DWORD fixed;
        bool classes;
    };
    // The fixed parts are 196, 180 and 144 bytes; only 2.0 and later carry device classes.
    for (const Version v :
         {Version{TAPI_VERSION3_1, 196, true}, Version{TAPI_VERSION2_0, 180, true},
          Version{TAPI_VERSION1_4, 144, false}}) {
        // The size a full answer takes at this version.
        CanaryBuffer probe(4096);
        // A 4096-byte probe learns the full size needed at this version, which is also the last
        // total tried.
        ASSERT_EQ(phone->GatherCapabilities(v.version, 0, probe.As<PHONECAPS>()), 0);
        const DWORD needed = probe.As<PHONECAPS>()->dwNeededSize;
        // Totals of 12 and fixed - 4 are refused, fixed and fixed + 10 hold the fixed part plus
        // only what fits, and needed holds everything.
        for (const DWORD total : {12u, v.fixed - 4, v.fixed, v.fixed + 10, needed}) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << v.version << std::dec << " in " << total);
            CanaryBuffer buffer(total);
            auto* caps = buffer.As<PHONECAPS>();
            const LONG result = phone->GatherCapabilities(v.version, 0, caps);
            if (total < v.fixed) {
                EXPECT_EQ(result, PHONEERR_STRUCTURETOOSMALL);
                // A refused buffer reports 196, the largest fixed part, at every version, and
                // nothing past the three size fields is written.
                EXPECT_EQ(caps->dwNeededSize, 196u);
                EXPECT_TRUE(buffer.UntouchedFrom(12));
                continue;
            }
            ASSERT_EQ(result, 0);
            EXPECT_EQ(caps->dwNeededSize, needed);
            EXPECT_LE(caps->dwUsedSize, total);
            // The fixed part may be written whole even when dwUsedSize is smaller, but nothing
            // past the larger of the two.
            EXPECT_TRUE(buffer.UntouchedFrom(std::max(caps->dwUsedSize, v.fixed)));
            EXPECT_EQ(caps->dwNumButtonLamps, 2u);
            EXPECT_EQ(caps->dwDisplayNumColumns, 8u);
            EXPECT_EQ(caps->dwNumGetData, 1u);
            // Only a buffer of the needed size must hold every variable part.
            if (total < needed) continue;
            // A buffer of the size asked for holds every part.
            EXPECT_EQ(buffer.Text(caps->dwPhoneNameOffset, caps->dwPhoneNameSize), u"Desk\0"s);
            // Two button modes of one DWORD each; memcpy reads them without assuming that the
            // offset is aligned.
            ASSERT_EQ(caps->dwButtonModesSize, 8u);
            DWORD modes[2];
            std::memcpy(modes, reinterpret_cast<const BYTE*>(caps) + caps->dwButtonModesOffset,
                        sizeof modes);
            EXPECT_EQ(modes[1], static_cast<DWORD>(PHONEBUTTONMODE_FEATURE));
            // One upload area and one download area, each listed as a 4-byte size.
            EXPECT_EQ(caps->dwSetDataSize, 4u);
            EXPECT_EQ(caps->dwGetDataSize, 4u);
            if (v.classes) {
                EXPECT_EQ(buffer.Text(caps->dwDeviceClassesOffset, caps->dwDeviceClassesSize),
                          u"tapi/phone\0tapi/providerid\0\0\0"s);
            }
        }
    }
}

TEST_F(PhoneTest, StatusByVersionAndBufferSize) {
    TestPhone* phone = StartPhone(true);
    phone->SetLampModeNow(0, PHONELAMPMODE_STEADY);
    // 16 cells plus a NUL in UTF-16 make 34 bytes.
    const DWORD displayBytes = (16 + 1) * 2;
    struct Row {
        DWORD version;
        DWORD total;
        LONG result;
        bool display;
        bool lamps;
    };
    const DWORD full = 104 + displayBytes + 2 + 8;  // the lamp words start 4-aligned
    // full is 148: 104 fixed bytes at 3.0, the display up to 138, 2 bytes of padding to 140, then
    // two 4-byte lamp modes. At 1.4 the fixed part is 100 bytes, so 96 is refused and 100 takes
    // the fixed part alone.
    const Row rows[] = {
        {TAPI_VERSION3_0, 100, PHONEERR_STRUCTURETOOSMALL, false, false},
        {TAPI_VERSION3_0, 104, 0, false, false},
        {TAPI_VERSION3_0, 104 + displayBytes, 0, true, false},
        {TAPI_VERSION3_0, full, 0, true, true},
        {TAPI_VERSION1_4, 96, PHONEERR_STRUCTURETOOSMALL, false, false},
        {TAPI_VERSION1_4, 100, 0, false, false},
        {TAPI_VERSION1_4, 512, 0, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << row.version << std::dec << " in " << row.total);
        // Status is gathered at the phone's negotiated version, which is set anew for each row.
        phone->SetNegotiatedVersion(row.version);
        CanaryBuffer buffer(row.total);
        auto* status = buffer.As<PHONESTATUS>();
        ASSERT_EQ(phone->GatherStatus(status), row.result);
        if (row.result != 0) {
            // A refused buffer reports 104 at either version, and nothing past the three size
            // fields changes.
            EXPECT_EQ(status->dwNeededSize, 104u);
            EXPECT_TRUE(buffer.UntouchedFrom(12));
            continue;
        }
        // A full answer needs 148 at 1.4 as well, and the 512-byte buffer holds it.
        EXPECT_EQ(status->dwNeededSize, full);
        EXPECT_TRUE(buffer.UntouchedFrom(
            std::max<DWORD>(status->dwUsedSize, row.version >= TAPI_VERSION2_0 ? 104 : 100)));
        EXPECT_EQ(status->dwDisplaySize != 0, row.display);
        EXPECT_EQ(status->dwLampModesSize != 0, row.lamps);
        // The handset volume comes from StartPhone; no hookswitch mode has been set yet.
        EXPECT_EQ(status->dwHandsetVolume, 0x100u);
        EXPECT_EQ(status->dwHandsetHookSwitchMode, static_cast<DWORD>(PHONEHOOKSWITCHMODE_UNKNOWN));
        if (row.display) {
            EXPECT_EQ(buffer.Text(status->dwDisplayOffset, status->dwDisplaySize),
                      std::u16string(16, u' ') + u'\0');
        }
        if (row.lamps) {
            DWORD lamps[2];
            std::memcpy(lamps, reinterpret_cast<const BYTE*>(status) + status->dwLampModesOffset,
                        sizeof lamps);
            // Lamp 0 was set steady above; button 1 has a dummy lamp.
            EXPECT_EQ(lamps[0], static_cast<DWORD>(PHONELAMPMODE_STEADY));
            EXPECT_EQ(lamps[1], static_cast<DWORD>(PHONELAMPMODE_DUMMY));
        }
    }
}

TEST_F(PhoneTest, GettersAndRequestsWithTheirExports) {
    TestPhone* phone = StartPhone(true);
    // A second Open of a phone that is already open is refused as allocated.
    ASSERT_EQ(phone->Open(kTapiPhone, tapi::CallbackRouter::PhoneEventCallback(), TAPI_VERSION3_0),
              0);
    EXPECT_EQ(phone->Open(kTapiPhone, tapi::CallbackRouter::PhoneEventCallback(), TAPI_VERSION3_0),
              PHONEERR_ALLOCATED);
    // All phone state messages are asked for, with no button modes or states.
    ASSERT_EQ(phone->SetStatusMessages(0xFFFFFFFF, 0, 0), 0);
    // Only the speaker goes off hook, so GetHookSwitch reports PHONEHOOKSWITCHDEV_SPEAKER alone.
    phone->SetHookSwitchNow(PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHMODE_ONHOOK);
    phone->SetHookSwitchNow(PHONEHOOKSWITCHDEV_SPEAKER, PHONEHOOKSWITCHMODE_MICSPEAKER);
    DWORD value = 0;
    struct Row {
        const char* name;
        std::function<LONG()> call;
        LONG result;
        DWORD value;
    };
    const Row rows[] = {
        {"off-hook devices", [&] { return phone->GetHookSwitch(&value); }, 0,
         PHONEHOOKSWITCHDEV_SPEAKER},
        {"handset volume", [&] { return phone->GetVolume(PHONEHOOKSWITCHDEV_HANDSET, &value); }, 0,
         0x100},
        {"speaker volume (only the handset's can be read)",
         [&] { return phone->GetVolume(PHONEHOOKSWITCHDEV_SPEAKER, &value); },
         PHONEERR_OPERATIONUNAVAIL, 0},
        {"speaker gain", [&] { return phone->GetGain(PHONEHOOKSWITCHDEV_SPEAKER, &value); }, 0,
         0x200},
        {"headset, not a device of this phone",
         [&] { return phone->GetGain(PHONEHOOKSWITCHDEV_HEADSET, &value); },
         PHONEERR_INVALHOOKSWITCHDEV, 0},
        {"two devices at once",
         [&] {
             return phone->GetGain(PHONEHOOKSWITCHDEV_HANDSET | PHONEHOOKSWITCHDEV_SPEAKER, &value);
         },
         PHONEERR_INVALHOOKSWITCHDEV, 0},
        {"lamp of the call button", [&] { return phone->GetLamp(0, &value); }, 0,
         PHONELAMPMODE_OFF},
        {"lamp of a button without one", [&] { return phone->GetLamp(1, &value); },
         PHONEERR_INVALBUTTONLAMPID, 0},
        {"lamp of no button", [&] { return phone->GetLamp(2, &value); }, PHONEERR_INVALBUTTONLAMPID,
         0},
        {"display row past the last", [&] { return phone->SetDisplay(1, 2, 0, u"x", 4); },
         PHONEERR_INVALPARAM, 0},
        {"display column past the last", [&] { return phone->SetDisplay(2, 0, 8, u"x", 4); },
         PHONEERR_INVALPARAM, 0},
        {"ring mode past the last", [&] { return phone->SetRing(3, 1, 0); }, PHONEERR_INVALRINGMODE,
         0},
        {"hookswitch of a device the phone lacks",
         [&] { return phone->SetHookSwitch(4, PHONEHOOKSWITCHDEV_HEADSET, 1); },
         PHONEERR_INVALHOOKSWITCHDEV, 0},
        {"lamp of a button without one", [&] { return phone->SetLampInfo(5, 1, 2); },
         PHONEERR_INVALBUTTONLAMPID, 0},
        {"button modes without button states",
         [&] { return phone->SetStatusMessages(1, PHONEBUTTONMODE_CALL, 0); },
         PHONEERR_INVALBUTTONSTATE, 0},
    };
    // value is reset before each row and compared only on success. The refused rows are a device
    // the phone lacks or two devices at once, a lamp on a button that has none or past the last
    // button, display row 2 or column 8 of a 2 x 8 display, ring mode 1, and button modes given
    // without button states.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        value = 0;
        EXPECT_EQ(row.call(), row.result);
        if (row.result == 0) {
            EXPECT_EQ(value, row.value);
        }
    }
    // The refused SetStatusMessages stored nothing: button events are still not sent.
    phone->OnButtonStateChange(0, PHONEBUTTONMODE_CALL, PHONEBUTTONSTATE_DOWN);
    // The refused SetStatusMessages left the earlier one, which has no button modes, in force, so
    // a button change sends nothing.
    EXPECT_EQ(recorder_.Count([](const tapi::HostEvent& e) {
        return e.kind == tapi::CallbackKind::PhoneEvent && e.message == PHONE_BUTTON;
    }),
              0u);

    // A completed hookswitch request stores its mode for every device it names, and reports
    // each.
    const std::size_t statesBefore = recorder_.Count(tapi::IsKind(tapi::CallbackKind::PhoneEvent));
    // The request returns its id 10, and OnSucceed has completed it by the time the call returns,
    // so both modes and the two state events are already there.
    ASSERT_EQ(phone->SetHookSwitch(10, PHONEHOOKSWITCHDEV_HANDSET | PHONEHOOKSWITCHDEV_SPEAKER,
                                   PHONEHOOKSWITCHMODE_MIC),
              10);
    EXPECT_EQ(phone->GetPhoneStatus().dwHandsetHookSwitchMode,
              static_cast<DWORD>(PHONEHOOKSWITCHMODE_MIC));
    EXPECT_EQ(phone->GetPhoneStatus().dwSpeakerHookSwitchMode,
              static_cast<DWORD>(PHONEHOOKSWITCHMODE_MIC));
    EXPECT_EQ(recorder_.Count(tapi::IsKind(tapi::CallbackKind::PhoneEvent)), statesBefore + 2);
    EXPECT_EQ(recorder_.CompletionResults(10), std::vector<LONG>{0});

    // The message-waiting lamp of a phone with an associated line sets and clears MSGWAIT.
    CTSPILineConnection* line = device_->GetLineByIndex(0);
    // Adding the line's device class makes that line the phone's associated line.
    ASSERT_TRUE(phone->AddDeviceClass(u"tapi/line", line->GetDeviceID()));
    ASSERT_EQ(phone->GetAssociatedLine(), line);
    // Lamp 0 belongs to the message-indicator button, so a steady lamp sets the line's MSGWAIT
    // flag and an off lamp clears it.
    ASSERT_EQ(phone->SetLampInfo(11, 0, PHONELAMPMODE_STEADY), 11);
    EXPECT_NE(line->GetDevStatusFlags() & LINEDEVSTATUSFLAGS_MSGWAIT, 0u);
    ASSERT_EQ(phone->SetLampInfo(12, 0, PHONELAMPMODE_OFF), 12);
    EXPECT_EQ(line->GetDevStatusFlags() & LINEDEVSTATUSFLAGS_MSGWAIT, 0u);

    EXPECT_EQ(phone->Close(), 0);
    // Closing a phone that is not open fails.
    EXPECT_EQ(phone->Close(), PHONEERR_OPERATIONFAILED);
}

TEST_F(PhoneTest, ButtonInformationIsReadWithinItsStructureBothWays) {
    TestPhone* phone = StartPhone(true);
    // Out: the text only where it fits, its room always counted.
    for (const DWORD total : {36u, 40u, 44u, 54u}) {
        SCOPED_TRACE(total);
        CanaryBuffer buffer(total);
        auto* info = buffer.As<PHONEBUTTONINFO>();
        const LONG result = phone->GatherButtonInfo(0, info);
        if (total < 40) {
            EXPECT_EQ(result, PHONEERR_STRUCTURETOOSMALL);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(info->dwNeededSize, 54u);  // "Line 1" and its NUL
        EXPECT_EQ(info->dwButtonTextSize != 0, total >= 54);
        EXPECT_TRUE(buffer.UntouchedFrom(info->dwUsedSize));
    }

    // In: a text outside the structure is refused; a good one is stored when the request
    // completes.
    struct Info {
        // The text follows the fixed part directly and dwTotalSize covers both: 8 bytes for "Drp"
        // and its NUL.
        PHONEBUTTONINFO fixed;
        char16_t text[4];
    };
    Info in{};
    in.fixed.dwTotalSize = sizeof in;
    in.fixed.dwButtonMode = PHONEBUTTONMODE_FEATURE;
    in.fixed.dwButtonFunction = PHONEBUTTONFUNCTION_DROP;
    in.fixed.dwButtonTextOffset = sizeof in.fixed;
    // 0x1000 bytes run far past dwTotalSize, so the request is refused before it is queued.
    in.fixed.dwButtonTextSize = 0x1000;
    std::memcpy(in.text, u"Drp", 8);
    EXPECT_EQ(phone->SetButtonInfo(1, 0, &in.fixed), PHONEERR_INVALPARAM);
    in.fixed.dwButtonTextSize = sizeof in.text;
    // Accepted with request id 2; the text, mode and function reach button 0 only when OnSucceed
    // completes the request.
    ASSERT_EQ(phone->SetButtonInfo(2, 0, &in.fixed), 2);
    const std::optional<PhoneButton> button = phone->GetButtonInfo(0);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text, u"Drp");
    EXPECT_EQ(button->function, static_cast<DWORD>(PHONEBUTTONFUNCTION_DROP));
    EXPECT_EQ(button->mode, static_cast<DWORD>(PHONEBUTTONMODE_FEATURE));
}

TEST_F(PhoneTest, GetPhoneDataStopsWaitingAtItsBoundAndALateHandlerWritesNothingOfTheCallers) {
    TestPhone* phone = StartPhone(false);
    // The handler keeps the request and never completes it, so the wait can end only at its bound.
    TestPhone::holdData.store(true);
    TestPhone::dataTimeout.store(0);  // the bound is over at once: no real time passes
    std::vector<BYTE> buffer(8, CanaryBuffer::kCanary);
    // The caller's 8 canary bytes stand for memory that the late handler must not touch.
    EXPECT_EQ(phone->GetPhoneData(0, buffer.data(), 8), PHONEERR_OPERATIONFAILED);
    ASSERT_TRUE(phone->heldRequest);
    // The phone has given up the request; only heldRequest keeps it alive.
    EXPECT_EQ(phone->GetRequestCount(), 0u);

    // The handler finishes late: it fills the request's own area and completes, which no longer
    // changes the request.
    auto* late = static_cast<RTGetPhoneData*>(phone->heldRequest.Get());
    // GetBuffer is the request's own area, not the caller's buffer.
    std::memset(late->GetBuffer(), 0x5A, late->GetSize());
    phone->CompleteRequest(late, 0);
    // The result set when the wait ran out stays; the late completion does not change it.
    EXPECT_EQ(late->GetResult(), PHONEERR_OPERATIONFAILED);
    EXPECT_EQ(buffer, std::vector<BYTE>(8, CanaryBuffer::kCanary));
    // Drops the last reference before TearDown runs.
    phone->heldRequest.Reset();
}

TEST_F(PhoneTest, ThePhoneRecordOfProviderData) {
    Start(1, 0);
    CTSPILineConnection* line = device_->GetLineByIndex(0);
    MemoryStream stream;
    stream
        .PutDword(0x30005)                       // permanent phone id
        .PutDword(line->GetPermanentDeviceID())  // the associated line
        .PutString(u"Reception")
        .PutDword(20)
        .PutDword(2)
        .PutDword(10)  // display
        .PutDword(2)   // buttons
        .PutDword(PHONEBUTTONMODE_CALL)
        .PutDword(PHONEBUTTONFUNCTION_CALLAPP)
        .PutDword(PHONELAMPMODE_OFF | PHONELAMPMODE_STEADY)
        .PutString(u"Call")
        .PutDword(PHONEBUTTONMODE_DUMMY)
        .PutDword(0)
        .PutDword(PHONELAMPMODE_DUMMY)
        .PutString(u"")
        .PutDword(1)  // hookswitch devices
        .PutDword(PHONEHOOKSWITCHDEV_HEADSET)
        .PutDword(0x1F)
        .PutDword(5)
        .PutDword(6)
        .PutDword(0xFFFFFFFF)
        .PutDword(0)
        .PutBool(true)
        .PutBool(false)
        .PutDword(1)
        .PutDword(32)  // upload areas
        .PutDword(2)
        .PutDword(8)
        .PutDword(4);  // download areas
    // The stream lists, in order: the permanent phone id, the associated line's permanent id, the
    // name, three display values (20, 2, 10), two buttons each as mode, function, lamp modes and
    // text, one hookswitch device followed by seven values, one upload area of 32 and two download
    // areas of 8 and 4.
    const auto phone = RefPtr<CTSPIPhoneConnection>::Adopt(new CTSPIPhoneConnection);
    phone->InitFromStream(device_.Get(), kPhoneBase, stream);
    // Every byte is consumed, so the reader takes the fields in exactly this order.
    EXPECT_EQ(stream.Remaining(), 0u);
    EXPECT_EQ(phone->GetPermanentDeviceID(), 0x30005u);
    EXPECT_EQ(device_->FindPhoneConnectionByPermanentID(0x30005), phone.Get());
    EXPECT_EQ(phone->GetName(), u"Reception");
    // The 20 x 2 display starts as 40 blank cells.
    EXPECT_EQ(phone->GetDisplayText(), std::u16string(40, u' '));
    ASSERT_EQ(phone->GetButtonCount(), 2u);
    // A button whose lamp can be steady starts as UNKNOWN; a button with a dummy lamp has lamp
    // mode 0.
    EXPECT_EQ(phone->GetButtonInfo(0)->lampMode, static_cast<DWORD>(PHONELAMPMODE_UNKNOWN));
    EXPECT_EQ(phone->GetButtonInfo(1)->lampMode, 0u);
    const PHONECAPS caps = phone->GetPhoneCaps();
    EXPECT_EQ(caps.dwHookSwitchDevs, static_cast<DWORD>(PHONEHOOKSWITCHDEV_HEADSET));
    // The headset's settable modes 0x1F come from its record; the one upload area and the two
    // download areas become one set-data entry and two get-data entries.
    EXPECT_EQ(caps.dwSettableHeadsetHookSwitchModes, 0x1Fu);
    EXPECT_EQ(caps.dwVolumeFlags, static_cast<DWORD>(PHONEHOOKSWITCHDEV_HEADSET));
    EXPECT_EQ(caps.dwNumSetData, 1u);
    EXPECT_EQ(caps.dwNumGetData, 2u);
    // The record's line id associates that line, which gains the "tapi/phone" device class.
    EXPECT_EQ(phone->GetAssociatedLine(), line);
    EXPECT_TRUE(line->FindDeviceClass(u"tapi/phone"));

    // A record that ends early.
    MemoryStream shortRecord;
    // The record stops after the first display value, so reading the rest throws schema_error.
    shortRecord.PutDword(0x40005).PutDword(0xFFFFFFFF).PutString(u"Short").PutDword(20);
    const auto truncated = RefPtr<CTSPIPhoneConnection>::Adopt(new CTSPIPhoneConnection);
    EXPECT_THROW(truncated->InitFromStream(device_.Get(), kPhoneBase + 1, shortRecord),
                 schema_error);

    // A display no phone has (a million cells) is a damaged record.
    MemoryStream hugeDisplay;
    // Every field is present, with no buttons, hookswitch devices or areas; the record fails only
    // on its 1024 x 1024 display of 1,048,576 cells, which is refused and leaves no display text
    // behind.
    hugeDisplay.PutDword(0x50005).PutDword(0xFFFFFFFF).PutString(u"Wall").PutDword(1024);
    hugeDisplay.PutDword(1024).PutDword(10).PutDword(0).PutDword(0).PutDword(0).PutDword(0);
    const auto huge = RefPtr<CTSPIPhoneConnection>::Adopt(new CTSPIPhoneConnection);
    EXPECT_THROW(huge->InitFromStream(device_.Get(), kPhoneBase + 2, hugeDisplay), schema_error);
    EXPECT_TRUE(huge->GetDisplayText().empty());
}

// The text TAPI reads with phoneGetDisplay.
std::u16string DisplayOf(TestPhone& phone) {
    // Reads the display as TAPI would; the trailing NUL is dropped so that each row compares
    // against plain text.
    CanaryBuffer buffer(256);
    EXPECT_EQ(phone.GetDisplay(buffer.As<VARSTRING>()), 0);
    const auto* display = buffer.As<VARSTRING>();
    std::u16string text = buffer.Text(display->dwStringOffset, display->dwStringSize);
    if (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
}

TEST_F(PhoneTest, WhatSetDisplayAskedIsWhatGetDisplayReturnsOnceTheDerivedPhoneShowedIt) {
    TestPhone* phone = StartPhone(true);  // a display of 2 rows of 8
    const std::u16string blank(16, u' ');
    ASSERT_EQ(DisplayOf(*phone), blank);
    struct Row {
        const char* name;
        DWORD row;
        DWORD column;
        std::u16string text;  // as TAPI passes it, with its NUL
        std::u16string shown;
    };
    // Cells are numbered row * 8 + column. "Bob" at row 1, column 3 starts at cell 11. "\n" moves
    // to the next row's start, so "cd" lands at cell 8; when "ab" has already filled cells 6 and
    // 7, "cd" still starts at 8. "123456" at cell 13 keeps 3 characters, and a NUL ends the text.
    const Row rows[] = {
        {"at the start", 0, 0, u"Hello"s + u'\0', u"Hello           "},
        {"on the second row", 1, 3, u"Bob"s + u'\0', u"           Bob  "},
        {"the separator starts the next row", 0, 2, u"ab\ncd"s + u'\0', u"  ab    cd      "},
        {"a full row needs no separator", 0, 6, u"ab\ncd"s + u'\0', u"      abcd      "},
        {"cut at the last cell", 1, 5, u"123456"s + u'\0', u"             123"},
        {"up to its NUL", 0, 0, u"ab\0cd"s, u"ab              "},
    };
    // Pre-incremented in the loop, so the rows use ids 41 to 46 and each SetDisplay returns its
    // own id.
    DRV_REQUESTID id = 40;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a blank display, so earlier writes do not show.
        phone->ResetDisplay();
        ++id;
        ASSERT_EQ(phone->SetDisplay(id, row.row, row.column, row.text.data(),
                                    static_cast<DWORD>(row.text.size() * sizeof(char16_t))),
                  static_cast<LONG>(id));
        EXPECT_EQ(DisplayOf(*phone), row.shown);
    }

    // The cursor: a write goes on where the last one ended, and a reset blanks all.
    phone->ResetDisplay();
    // Row 1, column 6 is cell 14: "x" and "y" take cells 14 and 15, and the cursor ends at 16, one
    // past the last cell.
    ASSERT_TRUE(phone->SetDisplayCursor(1, 6));
    phone->WriteDisplayAtCursor(u"xyz");  // the last character has no cell left
    EXPECT_EQ(phone->GetDisplayCursor(), 16u);
    // There is no row 2 on a two-row display.
    EXPECT_FALSE(phone->SetDisplayCursor(2, 0));
    EXPECT_EQ(DisplayOf(*phone), u"              xy");
    phone->ResetDisplay();
    // A reset also puts the cursor back at cell 0.
    EXPECT_EQ(phone->GetDisplayCursor(), 0u);
    EXPECT_EQ(DisplayOf(*phone), blank);
}

}  // namespace
}  // namespace vxtest
