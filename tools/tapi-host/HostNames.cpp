/*
 * Keeps the host's naming tables. Static arithmetic turns a line's device id into a TAPI line
 * handle and back. A registry guarded by one mutex gives calls, dialog instances and requests
 * their short names. Calls and dialogs sit in vectors in naming order and are found by linear
 * scans, by handle or by name. Requests sit in a map keyed by id, so RemoveCall can drop the ones
 * bound to a call. Each member holds mutex_ for its whole body and returns copies, so the command
 * thread and the callback thread never keep references into the tables.
 */
#include "tools/tapi-host/HostNames.h"

#include <algorithm>

namespace hostcli {
namespace {

// Line handles are the device id above this base, so they never look like a small integer.
constexpr std::uintptr_t kLineHandleBase = 0x10000;
// The span is 2^32, one past the largest DWORD, so any handle that DeviceOfLine accepts gives back
// a device id that fits a DWORD.
constexpr std::uintptr_t kLineHandleSpan = 0x100000000ull;

}  // namespace

// Pure arithmetic with no table: device 3 becomes the handle value 0x10003, and DeviceOfLine
// undoes it.
HTAPILINE HostNames::LineHandle(DWORD device_id) {
    return reinterpret_cast<HTAPILINE>(kLineHandleBase + device_id);
}

std::optional<DWORD> HostNames::DeviceOfLine(HTAPILINE line) {
    const auto value = reinterpret_cast<std::uintptr_t>(line);
    // Rejects null, every other value below the base, and values more than a DWORD above it; for
    // example 0x10003 gives 3 and 0x5 gives nothing.
    if (value < kLineHandleBase || value - kLineHandleBase >= kLineHandleSpan) return std::nullopt;
    return static_cast<DWORD>(value - kLineHandleBase);
}

std::string HostNames::LineName(HTAPILINE line) {
    const std::optional<DWORD> device = DeviceOfLine(line);
    return device ? "line" + std::to_string(*device) : std::string();
}

std::string HostNames::AddCall(HTAPICALL tapi_call, DWORD device_id) {
    std::lock_guard lock(mutex_);
    // A handle that already has a name returns it without using up a counter value, so a call
    // announced twice gets one name.
    for (const CallHandles& call : calls_) {
        if (call.tapi_call == tapi_call) return call.name;
    }
    // next_call_ only grows, so a name freed by RemoveCall is never handed out again: after call1
    // and call2, removing call1 and adding a call gives call3.
    std::string name = "call" + std::to_string(next_call_++);
    calls_.push_back({name, tapi_call, nullptr, device_id});
    return name;
}

std::vector<DRV_REQUESTID> HostNames::RemoveCall(HTAPICALL tapi_call) {
    std::lock_guard lock(mutex_);
    std::erase_if(calls_, [&](const CallHandles& call) { return call.tapi_call == tapi_call; });
    std::vector<DRV_REQUESTID> forgotten;
    for (auto it = requests_.begin(); it != requests_.end();) {
        // The null check keeps requests registered with no call (a null handle) from being swept
        // away when RemoveCall is given a null handle.
        if (tapi_call != nullptr && it->second.tapi_call == tapi_call) {
            forgotten.push_back(it->first);
            it = requests_.erase(it);
        } else {
            ++it;
        }
    }
    return forgotten;
}

void HostNames::SetProviderCall(HTAPICALL tapi_call, HDRVCALL provider_call) {
    std::lock_guard lock(mutex_);
    for (CallHandles& call : calls_) {
        // A handle that was never named, or was already removed, matches nothing, and the call
        // does nothing.
        if (call.tapi_call == tapi_call) call.provider_call = provider_call;
    }
}

void HostNames::SetPlacingRequest(HTAPICALL tapi_call, DRV_REQUESTID request_id) {
    std::lock_guard lock(mutex_);
    for (CallHandles& call : calls_) {
        if (call.tapi_call == tapi_call) call.placed_by = request_id;
    }
}

std::string HostNames::CallName(HTAPICALL tapi_call) const {
    std::lock_guard lock(mutex_);
    for (const CallHandles& call : calls_) {
        if (call.tapi_call == tapi_call) return call.name;
    }
    return {};
}

std::optional<CallHandles> HostNames::FindCall(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const CallHandles& call : calls_) {
        if (call.name == name) return call;
    }
    return std::nullopt;
}

std::vector<CallHandles> HostNames::Calls() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can iterate it after the lock is released.
    return calls_;
}

std::string HostNames::AddDialog(HDRVDIALOGINSTANCE provider_dialog,
                                 HTAPIDIALOGINSTANCE tapi_dialog) {
    std::lock_guard lock(mutex_);
    // dialogs_ only grows, because no member removes a dialog, so size plus one gives dialog1,
    // dialog2 and so on without a counter.
    std::string name = "dialog" + std::to_string(dialogs_.size() + 1);
    dialogs_.push_back({name, provider_dialog, tapi_dialog});
    return name;
}

std::optional<DialogHandles> HostNames::FindDialog(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const DialogHandles& dialog : dialogs_) {
        if (dialog.name == name) return dialog;
    }
    return std::nullopt;
}

std::string HostNames::DialogName(HTAPIDIALOGINSTANCE tapi_dialog) const {
    std::lock_guard lock(mutex_);
    for (const DialogHandles& dialog : dialogs_) {
        if (dialog.tapi_dialog == tapi_dialog) return dialog.name;
    }
    return {};
}

DRV_REQUESTID HostNames::AddRequest(std::string label, HTAPICALL tapi_call) {
    std::lock_guard lock(mutex_);
    // Post-increment makes the first id 1 and keeps 0 free; CallHandles::placed_by uses 0 to mean
    // no placing request.
    const DRV_REQUESTID id = next_request_++;
    requests_.emplace(id, Request{std::move(label), tapi_call});
    return id;
}

std::string HostNames::RequestLabel(DRV_REQUESTID request_id) const {
    std::lock_guard lock(mutex_);
    const auto it = requests_.find(request_id);
    // An id that was never issued, or that was forgotten together with its call, gives an empty
    // label.
    return it == requests_.end() ? std::string() : it->second.label;
}

}  // namespace hostcli
