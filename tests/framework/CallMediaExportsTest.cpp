// The exported TSPI functions of a call's digits, tones, park, unpark, treatment and quality of
// service: each refuses a handle, address id or value it cannot take with TAPI's error, leaves
// a refused unpark's driver handle null, and hands the rest to the call or address.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "framework/LiveObjectTable.h"
#include "tapi/Tspi.h"
#include "tests/framework/FullCallFixture.h"

namespace vxtest {
namespace {

// TAPI's handle for the connected call under test.
const HTAPICALL kMediaExportsCall = reinterpret_cast<HTAPICALL>(0xD400);
// The TAPI handle passed to unpark for the new call it creates.
const HTAPICALL kUnparkedCall = reinterpret_cast<HTAPICALL>(0xD401);
// A driver handle the framework never issued. Each export's handle check refuses it, and the tests
// use it as a marker in `unparked`.
const HDRVCALL kForgedCall = reinterpret_cast<HDRVCALL>(0x5EED);
// The treatment id registered on the address in SetUp. One more than it is an id the address does
// not list.
constexpr DWORD kTreatment = 2;

class CallMediaExportsTest : public FullCallTest {
public:
    // Opens the line, connects the call and takes its driver handle. It also lists treatment
    // kTreatment on the address, which is why SetCallTreatment accepts kTreatment.
    void SetUp() override {
        line_ = StartAndOpen();
        call_ = ConnectedCall(kMediaExportsCall);
        handle_ = ToCallHandle(call_.Get());
        Address()->SetCallTreatment(kTreatment, u"Music");
    }

    HDRVLINE line_ = nullptr;
    RefPtr<CTSPICallAppearance> call_;
    HDRVCALL handle_ = nullptr;
};

// Each row calls one export with one wrong handle, id or value and expects that export's own
// error.
TEST_F(CallMediaExportsTest, EachExportRefusesWhatItCannotTake) {
    char16_t digits[4] = {};
    VARSTRING tooSmall{};
    // One byte smaller than a VARSTRING header, so even the fixed part does not fit.
    tooSmall.dwTotalSize = sizeof(VARSTRING) - 1;
    const LINEMONITORTONE tone{1, 0, 440, 0, 0};
    // Preset to kForgedCall before every row, so a row that writes the handle shows up as a
    // change.
    HDRVCALL unparked = kForgedCall;
    struct Row {
        const char* name;
        std::function<LONG()> run;
        LONG expected;
    };
    const Row rows[] = {
        {"gather, no call",
         [&] {
             return TSPI_lineGatherDigits(nullptr, 1, LINEDIGITMODE_DTMF, digits, 4, nullptr, 0, 0);
         },
         LINEERR_INVALCALLHANDLE},
        {"gather, a forged call",
         [&] {
             return TSPI_lineGatherDigits(kForgedCall, 1, LINEDIGITMODE_DTMF, digits, 4, nullptr, 0,
                                          0);
         },
         LINEERR_INVALCALLHANDLE},
        {"gather into a buffer of no digits",
         [&] {
             return TSPI_lineGatherDigits(handle_, 1, LINEDIGITMODE_DTMF, digits, 0, nullptr, 0, 0);
         },
         LINEERR_INVALPARAM},
        {"generate digits, a forged call",
         [&] { return TSPI_lineGenerateDigits(kForgedCall, 1, LINEDIGITMODE_DTMF, u"1", 0); },
         LINEERR_INVALCALLHANDLE},
        {"generate tone, no call",
         [&] { return TSPI_lineGenerateTone(nullptr, 1, LINETONEMODE_BEEP, 100, 0, nullptr); },
         LINEERR_INVALCALLHANDLE},
        {"generate tone, a count without tones",
         [&] { return TSPI_lineGenerateTone(handle_, 1, LINETONEMODE_CUSTOM, 100, 2, nullptr); },
         LINEERR_INVALTONE},
        {"monitor digits, a forged call",
         [&] { return TSPI_lineMonitorDigits(kForgedCall, LINEDIGITMODE_DTMF); },
         LINEERR_INVALCALLHANDLE},
        {"monitor tones, no call", [&] { return TSPI_lineMonitorTones(nullptr, 1, &tone, 1); },
         LINEERR_INVALCALLHANDLE},
        {"monitor tones, more entries than the line takes",
         [&] { return TSPI_lineMonitorTones(handle_, 1, &tone, 5); }, LINEERR_INVALTONE},
        {"park, a forged call",
         [&] { return TSPI_linePark(1, kForgedCall, LINEPARKMODE_DIRECTED, u"8002", nullptr); },
         LINEERR_INVALCALLHANDLE},
        {"park directed without an address",
         [&] { return TSPI_linePark(1, handle_, LINEPARKMODE_DIRECTED, nullptr, nullptr); },
         LINEERR_INVALADDRESS},
        {"park directed to an empty address",
         [&] { return TSPI_linePark(1, handle_, LINEPARKMODE_DIRECTED, u"", nullptr); },
         LINEERR_INVALADDRESS},
        {"park non-directed without a VARSTRING",
         [&] { return TSPI_linePark(1, handle_, LINEPARKMODE_NONDIRECTED, nullptr, nullptr); },
         LINEERR_INVALPOINTER},
        {"park non-directed into less than a VARSTRING",
         [&] { return TSPI_linePark(1, handle_, LINEPARKMODE_NONDIRECTED, nullptr, &tooSmall); },
         LINEERR_STRUCTURETOOSMALL},
        {"park in a mode the address lacks",
         [&] { return TSPI_linePark(1, handle_, 0x4, u"8002", nullptr); }, LINEERR_INVALPARKMODE},
        {"unpark, no line",
         [&] { return TSPI_lineUnpark(1, nullptr, 0, kUnparkedCall, &unparked, u"7001"); },
         LINEERR_INVALLINEHANDLE},
        {"unpark, an address id past the line's",
         [&] { return TSPI_lineUnpark(1, line_, 1, kUnparkedCall, &unparked, u"7001"); },
         LINEERR_INVALADDRESSID},
        {"unpark without a destination",
         [&] { return TSPI_lineUnpark(1, line_, 0, kUnparkedCall, &unparked, nullptr); },
         LINEERR_INVALADDRESS},
        {"treatment, a forged call",
         [&] { return TSPI_lineSetCallTreatment(1, kForgedCall, kTreatment); },
         LINEERR_INVALCALLHANDLE},
        {"treatment the address does not list",
         [&] { return TSPI_lineSetCallTreatment(1, handle_, kTreatment + 1); }, LINEERR_INVALPARAM},
        {"quality of service, no call",
         [&] { return TSPI_lineSetCallQualityOfService(1, nullptr, nullptr, 0, nullptr, 0); },
         LINEERR_INVALCALLHANDLE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset so that each row's check sees only its own write.
        unparked = kForgedCall;
        EXPECT_EQ(row.run(), row.expected);
        // A refused unpark leaves TAPI's driver handle null; nothing else writes it.
        const bool unpark = std::string_view(row.name).starts_with("unpark");
        EXPECT_EQ(unparked, unpark ? nullptr : kForgedCall);
    }
    // No refused park left a request queued, and no refused unpark created a call: only the
    // connected call is in use.
    EXPECT_FALSE(Line()->FindRequest(call_.Get(), RequestType::kPark));
    EXPECT_EQ(Address()->GetAddressStatus().dwNumInUse, 1u);
}

TEST_F(CallMediaExportsTest, EachExportReachesItsCall) {
    // The monitored modes land in the call's LINECALLINFO.
    ASSERT_EQ(TSPI_lineMonitorDigits(handle_, LINEDIGITMODE_DTMF), 0);
    EXPECT_EQ(call_->GetCallInfo().dwMonitorDigitModes, LINEDIGITMODE_DTMF);

    char16_t digits[3] = {u'-', u'-', u'-'};
    // Two digit slots inside a three-slot array. "4#" fills both, and the third slot keeps '-', so
    // nothing is written past the count given.
    ASSERT_EQ(TSPI_lineGatherDigits(handle_, 9, LINEDIGITMODE_DTMF, digits, 2, u"#", 0, 0), 0);
    call_->OnDigitDetected(u'4', LINEDIGITMODE_DTMF);
    call_->OnDigitDetected(u'#', LINEDIGITMODE_DTMF);
    EXPECT_EQ(std::u16string(digits, 3), u"4#-");
    ASSERT_EQ(LineEvents(LINE_GATHERDIGITS).size(), 1u);
    EXPECT_EQ(LineEvents(LINE_GATHERDIGITS)[0].param2, 9u);

    // The directed address is read as a dialable address; the handler parks the call there.
    ASSERT_EQ(TSPI_linePark(23, handle_, LINEPARKMODE_DIRECTED, u"8002", nullptr), 23);
    EXPECT_EQ(FullLine()->LastPark(),
              (std::pair<DWORD, std::u16string>{LINEPARKMODE_DIRECTED, u"8002"}));

    // The generations wait at the head of the line's queue from here on.
    ASSERT_EQ(TSPI_lineGenerateDigits(handle_, 5, LINEDIGITMODE_DTMF, u"12", 100), 0);
    const LINEGENERATETONE tones[2] = {{440, 0, 0, 0}, {480, 0, 0, 0}};
    ASSERT_EQ(TSPI_lineGenerateTone(handle_, 6, LINETONEMODE_CUSTOM, 100, 2, tones), 0);
    const RefPtr<CTSPIRequest> tone = Line()->FindRequest(call_.Get(), RequestType::kGenerateTone);
    ASSERT_TRUE(tone);
    EXPECT_EQ(static_cast<RTGenerateTone*>(tone.Get())->GetTones().size(), 2u);

    const LINEMONITORTONE monitored{0xA1, 0, 440, 480, 0};
    // The monitored list is stored under list id 7.
    ASSERT_EQ(TSPI_lineMonitorTones(handle_, 7, &monitored, 1), 0);
    ASSERT_EQ(call_->GetMonitoredTones().size(), 1u);
    EXPECT_EQ(call_->GetMonitoredTones()[0].toneListId, 7u);

    // Both return their request ids, 21 and 22, showing that the request was accepted and queued.
    EXPECT_EQ(TSPI_lineSetCallTreatment(21, handle_, kTreatment), 21);
    const BYTE flowspec[4] = {1, 2, 3, 4};
    EXPECT_EQ(
        TSPI_lineSetCallQualityOfService(22, handle_, const_cast<BYTE*>(flowspec), 4, nullptr, 0),
        22);


    HDRVCALL unparked = nullptr;
    // The export writes a new driver handle into `unparked`. CallOf turns it back into a call that
    // TAPI knows by kUnparkedCall, with an unpark request queued for it.
    ASSERT_EQ(TSPI_lineUnpark(24, line_, 0, kUnparkedCall, &unparked, u"7001"), 24);
    const RefPtr<CTSPICallAppearance> call = CallOf(unparked);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->GetCallHandle(), kUnparkedCall);
    EXPECT_TRUE(Line()->FindRequest(call.Get(), RequestType::kUnpark));
}

}  // namespace
}  // namespace vxtest
