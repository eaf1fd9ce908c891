// A line of the framework's line side (LineSideSetup) whose requests complete with success as
// soon as they start, unless the test holds them; it records its media-control actions.
#pragma once

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIRequest.h"
#include "framework/DynamicCreate.h"
#include "tapi/TapiLineConstants.h"
#include "tests/support/LineSideSetup.h"

namespace vxtest {

// Made by the device by class name and held by the framework's references, like any line.
// Thread-safe: `holdRequests` is atomic; `mutex_` guards the media-control record.
class LineSideTestLine : public CTSPILineConnection {
public:
    static constexpr const char* kClassName = "LineSideTestLine";
    static constexpr DWORD kTerminalModes = LINETERMMODE_BUTTONS;
    // A terminal text entry holds three characters and the NUL.
    static constexpr DWORD kTerminalTextEntrySize = 8;

    void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) override {
        CTSPILineConnection::InitLine(device, deviceId, lineIndex);
        SetUpLineSide(*this, {.addresses = 2,
                              .terminalTextEntrySize = kTerminalTextEntrySize,
                              .conferenceWithoutCall = true,
                              .terminalModes = kTerminalModes});
    }

    const RequestMapEntry* GetRequestMap() const override { return kRequests; }

    // Requests of the held types wait at the head of the queue until the test completes them.
    bool OnMaybeHold(CTSPIRequest* request, const void* /*data*/) {
        if (holdRequests.load()) return false;
        if (request->MarkInProgress()) CompleteRequest(request, 0);
        return false;
    }

    void OnMediaControl(CTSPICallAppearance* call, DWORD action) override {
        std::lock_guard lock(mutex_);
        mediaActions_.emplace_back(call, action);
    }
    std::vector<std::pair<CTSPICallAppearance*, DWORD>> MediaActions() {
        std::lock_guard lock(mutex_);
        return mediaActions_;
    }

    std::atomic<bool> holdRequests{false};

private:
    using Self = LineSideTestLine;
    static constexpr RequestMapEntry kRequests[] = {
        {RequestType::kForward, &Handler<Self, &Self::OnMaybeHold>},
        {RequestType::kSetTerminal, &Handler<Self, &Self::OnMaybeHold>},
        {RequestType::kSetupTransfer, &Handler<Self, &Self::OnMaybeHold>},
        {RequestType::kSetupConference, &Handler<Self, &Self::OnMaybeHold>},
        {RequestType::kCompleteCall, &Handler<Self, &Self::OnMaybeHold>},
        {RequestType::kUncompleteCall, &Handler<Self, &Self::OnMaybeHold>},
        {RequestType::kSetMediaControl, &Handler<Self, &Self::OnMaybeHold>},
        {RequestType::kSetLineDevStatus, &Handler<Self, &Self::OnMaybeHold>},
        {kEndOfRequestMap, nullptr},
    };

    std::mutex mutex_;
    std::vector<std::pair<CTSPICallAppearance*, DWORD>> mediaActions_;  // guarded by mutex_
};

inline const TDynamicCreate::TFactory<LineSideTestLine> lineSideTestLineFactory(
    LineSideTestLine::kClassName);

}  // namespace vxtest
