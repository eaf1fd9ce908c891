// The short names the command-line host gives lines ("line0"), calls ("call1"), dialog
// instances ("dialog1") and requests,
// so that a person or a script can refer to them and read them in the printed callbacks.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tapi/Tapi.h"

namespace hostcli {

// The two handles of one call: TAPI's (the host's) and the provider's.
struct CallHandles {
    std::string name;
    HTAPICALL tapi_call = nullptr;
    HDRVCALL provider_call = nullptr;
    DWORD device_id = 0;  // the line the call is on
    DRV_REQUESTID placed_by = 0;  // the makecall or pickup that made it; 0 for offered calls
};

// A dialog instance the provider asked TAPI for: its name, the provider's handle and the one the
// host gave it as TAPI.
struct DialogHandles {
    std::string name;
    HDRVDIALOGINSTANCE provider_dialog = nullptr;
    HTAPIDIALOGINSTANCE tapi_dialog{};
};

// Thread-safe: the command thread registers calls it makes and requests it starts, the thread
// following the callbacks registers the calls the provider announces, and both look names up.
// One mutex guards everything; nothing is called out to while it is held.
class HostNames {
public:
    // The handle the host gives TSPI_lineOpen for a device id, and the device id back.
    static HTAPILINE LineHandle(DWORD device_id);
    static std::optional<DWORD> DeviceOfLine(HTAPILINE line);
    // "line<device id>" for a handle LineHandle made; empty otherwise.
    static std::string LineName(HTAPILINE line);

    // Names a call the host is about to make or that the provider announced: "call1",
    // "call2", ... in the order they become known; a handle named before keeps its name.
    std::string AddCall(HTAPICALL tapi_call, DWORD device_id);
    // Forgets a call the provider refused to make or that was closed, with the requests made
    // for it alone (its name is not given again). Answers the ids of the requests forgotten.
    std::vector<DRV_REQUESTID> RemoveCall(HTAPICALL tapi_call);
    // Records the provider's handle of a named call (returned by lineMakeCall, or param1 of
    // LINE_NEWCALL).
    void SetProviderCall(HTAPICALL tapi_call, HDRVCALL provider_call);
    // Records the request that placed a named call (its makecall or pickup).
    void SetPlacingRequest(HTAPICALL tapi_call, DRV_REQUESTID request_id);
    // The name of a call, empty when the handle was never named.
    std::string CallName(HTAPICALL tapi_call) const;
    std::optional<CallHandles> FindCall(std::string_view name) const;
    std::vector<CallHandles> Calls() const;

    // Names a dialog instance the provider made (LINE_CREATEDIALOGINSTANCE): "dialog1", ...
    std::string AddDialog(HDRVDIALOGINSTANCE provider_dialog, HTAPIDIALOGINSTANCE tapi_dialog);
    std::optional<DialogHandles> FindDialog(std::string_view name) const;
    // The name of the instance TAPI knows by `tapi_dialog`; empty when never named.
    std::string DialogName(HTAPIDIALOGINSTANCE tapi_dialog) const;

    // A new request id, counting from 1, remembered with what it was for ("makecall call1")
    // and, when it concerns one call alone, that call's handle (forgotten with the call).
    DRV_REQUESTID AddRequest(std::string label, HTAPICALL tapi_call = nullptr);
    std::string RequestLabel(DRV_REQUESTID request_id) const;

private:
    mutable std::mutex mutex_;
    std::vector<CallHandles> calls_;                 // guarded by mutex_, in naming order
    struct Request {
        std::string label;
        HTAPICALL tapi_call = nullptr;  // the one call it concerns, if any
    };
    std::map<DRV_REQUESTID, Request> requests_;      // guarded by mutex_
    std::vector<DialogHandles> dialogs_;             // guarded by mutex_, in naming order
    DRV_REQUESTID next_request_ = 1;                 // guarded by mutex_
    unsigned next_call_ = 1;                         // guarded by mutex_
};

}  // namespace hostcli
