// The provider's BuildForwardList: what it hands to the line, and what it keeps from it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/ForwardList.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "tapi/TapiStructs.h"
#include "tests/framework/FrameworkTestObjects.h"
#include "tests/support/ForwardListBytes.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

// Records what Forward received and answers `answer`.
class RecordingLine : public ForwardTarget {
public:
    LONG ApplyCallParamDefaults(LINECALLPARAMS& params) override {
        if (params.dwBearerMode == 0) params.dwBearerMode = LINEBEARERMODE_VOICE;
        return defaultsResult;
    }
    // Counts each call and records the request id and ring count, then writes 0x1234 into the
    // consultation-call handle when one is passed. The entries and the call-parameter copy are
    // kept only when `answer` equals the request id, as with 17 in the first test; any other
    // answer leaves them to be dropped with the call.
    LONG Forward(DRV_REQUESTID requestId, ForwardEntryList entries, DWORD ringCount, HTAPICALL,
                 HDRVCALL* driverConsultCall, CallParamsCopy callParams) override {
        ++forwardCalls;
        lastRequestId = requestId;
        lastRings = ringCount;
        if (driverConsultCall != nullptr) *driverConsultCall = reinterpret_cast<HDRVCALL>(0x1234);
        if (answer == static_cast<LONG>(requestId)) {
            kept = std::move(entries);
            keptParams = std::move(callParams);
        }
        return answer;
    }

    // With both left at 0, the parameters are accepted and Forward returns 0, so the request
    // completes at once.
    LONG defaultsResult = 0;
    LONG answer = 0;
    int forwardCalls = 0;
    DRV_REQUESTID lastRequestId = 0;
    DWORD lastRings = 0;
    ForwardEntryList kept;
    CallParamsCopy keptParams;
};

// One unconditional forwarding to `destination`.
std::vector<BYTE> ForwardList(std::u16string_view destination) {
    return vxtest::ForwardListBytes(
        {{.mode = LINEFORWARDMODE_UNCOND, .destination = std::u16string(destination)}});
}

class BuildForwardListTest : public ::testing::Test {
protected:
    const LINEFORWARDLIST* List(const std::vector<BYTE>& bytes) {
        return reinterpret_cast<const LINEFORWARDLIST*>(bytes.data());
    }

    vxtest::ScopedMachineRoot root_;
    vxtest::TestProvider provider_;
    RecordingLine line_;
    // Starts at 0x99 so a test can tell whether BuildForwardList left the handle, let the line
    // overwrite it, or cleared it.
    HDRVCALL consult_ = reinterpret_cast<HDRVCALL>(0x99);
};

TEST_F(BuildForwardListTest, HandsEntriesAndCallParametersToTheLine) {
    const auto list = ForwardList(u"201");
    LINECALLPARAMS params{};
    // dwBearerMode stays 0 here, so the bearer mode that is checked later can only come from the
    // line's ApplyCallParamDefaults.
    params.dwTotalSize = sizeof params;
    line_.answer = 17;
    const DialCapabilities onAddress{.lineDevCapFlags = 0, .addressCapFlags = 0};
    EXPECT_EQ(provider_.BuildForwardList(line_, onAddress, 17, List(list), 3, nullptr, &consult_,
                                         &params),
              17);
    EXPECT_EQ(line_.lastRings, 3u);
    ASSERT_EQ(line_.kept.size(), 1u);
    EXPECT_EQ(line_.kept[0]->destAddresses.at(0).number, u"201");
    // VOICE shows that the copy was taken after the line filled in its defaults.
    ASSERT_FALSE(line_.keptParams.IsEmpty()) << "an address was named: the parameters are copied";
    EXPECT_EQ(line_.keptParams.Get()->dwBearerMode, LINEBEARERMODE_VOICE);
    EXPECT_EQ(consult_, reinterpret_cast<HDRVCALL>(0x1234));

    // Empties what the first call kept, so the second call's effect is seen on its own.
    line_.kept.clear();
    line_.keptParams = CallParamsCopy();
    // A missing addressCapFlags stands for a request made on the line alone, without a named
    // address.
    const DialCapabilities lineOnly{.lineDevCapFlags = 0, .addressCapFlags = std::nullopt};
    EXPECT_EQ(
        provider_.BuildForwardList(line_, lineOnly, 17, List(list), 3, nullptr, &consult_, &params),
        17);
    EXPECT_TRUE(line_.keptParams.IsEmpty()) << "without an address the parameters are not used";
}

TEST_F(BuildForwardListTest, ErrorsStopBeforeTheLineOrClearTheConsultationCall) {
    struct Case {
        const char* what;
        std::u16string destination;
        LONG defaultsResult;
        LONG lineAnswer;
        LONG result;
        int forwardCalls;
        bool consultCleared;
    };
    // Each row gives what the line's two hooks return and the expected result, Forward call count
    // and clearing. For u"9W201", the W needs dial tone, which caps of 0 do not give, so
    // LINEERR_DIALDIALTONE comes back before Forward runs.
    const Case cases[] = {
        {"destination needs dial tone the line lacks", u"9W201", 0, 5, LINEERR_DIALDIALTONE, 0,
         true},
        {"call parameters refused by the line", u"201", LINEERR_INVALCALLPARAMS, 5,
         LINEERR_INVALCALLPARAMS, 0, true},
        {"line refuses the forwarding", u"201", 0, LINEERR_OPERATIONFAILED, LINEERR_OPERATIONFAILED,
         1, true},
        {"line completes at once", u"201", 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh line per case keeps forwardCalls and the kept state from carrying over between
        // rows.
        RecordingLine line;
        line.defaultsResult = c.defaultsResult;
        line.answer = c.lineAnswer;
        const auto list = ForwardList(c.destination);
        LINECALLPARAMS params{};
        params.dwTotalSize = sizeof params;
        HDRVCALL consult = reinterpret_cast<HDRVCALL>(0x99);
        const DialCapabilities caps{.lineDevCapFlags = 0, .addressCapFlags = 0};
        EXPECT_EQ(
            provider_.BuildForwardList(line, caps, 5, List(list), 0, nullptr, &consult, &params),
            c.result);
        EXPECT_EQ(line.forwardCalls, c.forwardCalls);
        // In the refusing case, Forward first writes 0x1234 and the handle is then cleared. In the
        // completing case, it keeps 0x1234 and is not null.
        EXPECT_EQ(consult == nullptr, c.consultCleared);
    }
}

}  // namespace
