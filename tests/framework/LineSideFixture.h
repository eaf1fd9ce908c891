// A started provider whose line uses the framework's line side with the functions that drive it
// exported: two addresses that forward, complete calls and set up conferences without a call,
// one phone terminal, media control and a settable message-waiting flag (LineSideSetup). Its requests complete
// with success as soon as they start, unless the test holds them. Calls are driven as the
// provider's server side would (SetCallState) and reached through the TSPI functions as TAPI
// would.
#pragma once

#include <gtest/gtest.h>

#include <bitset>
#include <cstring>
#include <string_view>
#include <vector>

#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/ExportSupport.h"
#include "framework/LiveObjectTable.h"
#include "framework/TspiFunctionTable.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiMessages.h"
#include "tapi/TapiResults.h"
#include "tapi/TapiStructs.h"
#include "tests/framework/DeviceFixture.h"
#include "tests/support/lines/LineSideTestLine.h"

namespace vxtest {

// The functions a provider module of this line exports.
inline std::bitset<kTspiFunctionCount> LineSideExports() {
    constexpr std::string_view kExported[] = {
        "TSPI_lineAnswer",          "TSPI_lineCompleteCall",     "TSPI_lineDevSpecific",
        "TSPI_lineDevSpecificFeature", "TSPI_lineForward",       "TSPI_lineGetCallHubTracking",
        "TSPI_lineHold",            "TSPI_lineMakeCall",         "TSPI_lineSetLineDevStatus",
        "TSPI_lineSetMediaControl", "TSPI_lineSetTerminal",      "TSPI_lineSetupConference",
        "TSPI_lineSetupTransfer",   "TSPI_lineUncompleteCall",   "TSPI_lineUnhold",
    };
    std::bitset<kTspiFunctionCount> mask;
    for (std::string_view name : kExported) {
        for (std::size_t i = 0; i < kTspiFunctionCount; ++i) {
            if (TspiFunctionTable[i] == name) mask.set(i);
        }
    }
    return mask;
}

class LineSideTest : public DeviceTest {
protected:
    inline static const HTAPILINE kTapiLine = reinterpret_cast<HTAPILINE>(0x7A22);

    LineSideTest() {
        provider_.SetLineClassName(LineSideTestLine::kClassName);
        provider_.SetExportedFunctionMask(LineSideExports());
    }

    // Starts the one line and opens it, every line and address state admitted.
    void StartAndOpen() {
        Start(1, 0);
        ASSERT_EQ(TSPI_lineOpen(kLineBase, kTapiLine, &handle_, TAPI_CURRENT_VERSION,
                                tapi::CallbackRouter::LineEventCallback()),
                  0);
        ASSERT_EQ(TSPI_lineSetStatusMessages(handle_, 0xFFFFFFFFu, 0xFFFFFFFFu), 0);
    }

    LineSideTestLine* TheLine() { return static_cast<LineSideTestLine*>(device_->GetLineByIndex(0)); }
    CTSPIAddressInfo* Address(DWORD id) { return TheLine()->GetAddress(id); }

    // A call of address `id` in `state`, which TAPI knows by a handle of the host's.
    RefPtr<CTSPICallAppearance> CallIn(DWORD state, DWORD id = 0) {
        CTSPICallAppearance* call = Address(id)->CreateCallAppearance(
            tapi::CallbackRouter::NewTapiCallHandle(), 0, LINECALLORIGIN_OUTBOUND,
            LINECALLREASON_DIRECT);
        call->SetCallState(state);
        return RefPtr<CTSPICallAppearance>::Share(call);
    }

    std::vector<LONG> Completions(DRV_REQUESTID id) const { return recorder_.CompletionResults(id); }
    std::size_t LineEvents(DWORD message, DWORD param1) const {
        return recorder_.Count([&](const tapi::HostEvent& event) {
            return event.kind == tapi::CallbackKind::LineEvent && event.message == message &&
                   event.param1 == param1;
        });
    }
    std::size_t AddressStateEvents(DWORD addressId, DWORD states) const {
        return recorder_.Count([&](const tapi::HostEvent& event) {
            return event.kind == tapi::CallbackKind::LineEvent &&
                   event.message == LINE_ADDRESSSTATE && event.param1 == addressId &&
                   event.param2 == states;
        });
    }

    HDRVLINE handle_ = nullptr;
};

// A DWORD array of a self-sized structure, by its size and offset fields.
template <typename Struct>
std::vector<DWORD> DwordsAt(const Struct& structure, DWORD offset, DWORD size) {
    std::vector<DWORD> values(size / sizeof(DWORD));
    if (!values.empty()) {
        std::memcpy(values.data(), reinterpret_cast<const BYTE*>(&structure) + offset,
                    values.size() * sizeof(DWORD));
    }
    return values;
}

}  // namespace vxtest
