// The call-test line with rows for every request type that makes or links calls, generates or
// parks.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIRequest.h"
#include "framework/DynamicCreate.h"
#include "framework/RequestPayloads.h"
#include "tests/support/lines/CallTestLine.h"
#include "tests/support/lines/RequestTable.h"

namespace vxtest {

// CallTestLine with waiting rows for the request types that make or link calls, generate or
// park, a park that reports its parked address, and a record of the media-control actions.
// Thread-safe: `mutex_` guards the records.
class FullCallTestLine : public CallTestLine {
public:
    static constexpr const char* kClassName = "FullCallTestLine";
    static constexpr const char16_t* kParkedAt = u"7001";

    const RequestMapEntry* GetRequestMap() const override { return kRequests.data(); }

    void OnMediaControl(CTSPICallAppearance* call, DWORD action) override {
        const std::lock_guard lock(mutex_);
        mediaControl_.emplace_back(call, action);
    }
    std::vector<std::pair<CTSPICallAppearance*, DWORD>> MediaControlActions() {
        const std::lock_guard lock(mutex_);
        return mediaControl_;
    }

    // A non-directed park returns where the call went; both kinds then succeed. The mode and
    // the directed address of the latest park are kept.
    bool OnPark(CTSPIRequest* request, const void* /*data*/) {
        if (!request->MarkInProgress()) return false;
        const auto* park = static_cast<RTPark*>(request);
        {
            const std::lock_guard lock(mutex_);
            lastPark_ = {park->GetParkMode(), park->GetDirectedAddress()};
        }
        park->SetParkedAddress(kParkedAt);
        CompleteRequest(request, 0);
        return false;
    }
    std::pair<DWORD, std::u16string> LastPark() {
        const std::lock_guard lock(mutex_);
        return lastPark_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<CTSPICallAppearance*, DWORD>> mediaControl_;  // guarded by mutex_
    std::pair<DWORD, std::u16string> lastPark_;                         // guarded by mutex_

    // The rows this line adds to the call-test line's.
    static constexpr auto kFullRows = std::to_array<RequestMapEntry>({
        {RequestType::kPickup, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kUnpark, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kForward, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kSetupTransfer, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kCompleteTransfer, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kSetupConference, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kAddToConference, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kRemoveFromConference, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kPrepareAddToConference, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kGenerateDigits, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kGenerateTone, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kPark, &Handler<FullCallTestLine, &FullCallTestLine::OnPark>},
    });
    static constexpr auto kRequests = RequestTable(kCallRows, kFullRows);
};

inline const TDynamicCreate::TFactory<FullCallTestLine> fullCallTestLineFactory(
    FullCallTestLine::kClassName);

}  // namespace vxtest
