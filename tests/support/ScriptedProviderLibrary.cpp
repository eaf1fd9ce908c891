// A small provider library for testing the command-line host on its own. One line (device 0).
// Opening it announces an incoming call (LINE_NEWCALL, then OFFERING) from the provider's own
// thread. lineMakeCall accepts a number, reports DIALING and then CONNECTED and completes the
// request with 0, all from its own thread; the number "fail" is refused with
// LINEERR_INVALADDRESS, and "late-fail" is accepted and then failed with LINEERR_OPERATIONFAILED
// before the call has any state. Answer, hold, unhold and drop complete with 0 and move the call to
// CONNECTED, ONHOLD, CONNECTED and IDLE. lineMonitorMedia on a call reports, from its own thread,
// the media modes asked for, the digit '5', a tone of list 7, a gathering ended by a termination
// digit and a generation done, each as its LINE_ event. lineCloseCall makes a call's handle
// invalid. Calls are numbered from 1 by the provider.
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tapi/TapiStructs.h"
#include "tapi/Tspi.h"

namespace {

struct Call {
    HTAPICALL tapi = nullptr;
    DWORD state = 0;
    bool closed = false;  // by TSPI_lineCloseCall: the handle is no longer valid
};

std::mutex mutex;
ASYNC_COMPLETION completion_proc = nullptr;  // guarded by mutex
LINEEVENT line_proc = nullptr;               // guarded by mutex
HTAPILINE tapi_line = nullptr;               // guarded by mutex
std::vector<Call> calls;                     // guarded by mutex; HDRVCALL = index + 1
std::vector<std::thread> workers;            // guarded by mutex

HDRVCALL Handle(std::size_t index) { return reinterpret_cast<HDRVCALL>(index + 1); }

Call* Find(HDRVCALL handle) {
    const auto index = reinterpret_cast<std::uintptr_t>(handle);
    if (index == 0 || index > calls.size() || calls[index - 1].closed) return nullptr;
    return &calls[index - 1];
}

// Runs `work` on a thread of the provider's own, as a provider reports from its network side.
void Later(std::function<void()> work) {
    std::lock_guard lock(mutex);
    workers.emplace_back(std::move(work));
}

void SetState(HDRVCALL handle, DWORD state) {
    LINEEVENT proc;
    HTAPILINE line;
    HTAPICALL tapi;
    {
        std::lock_guard lock(mutex);
        Call* call = Find(handle);
        if (call == nullptr) return;
        call->state = state;
        proc = line_proc;
        line = tapi_line;
        tapi = call->tapi;
    }
    if (proc != nullptr) proc(line, tapi, LINE_CALLSTATE, state, 0, 0);
}

void Complete(DRV_REQUESTID request, LONG result) {
    ASYNC_COMPLETION proc;
    {
        std::lock_guard lock(mutex);
        proc = completion_proc;
    }
    proc(request, result);
}

LONG CallRequest(DRV_REQUESTID request, HDRVCALL handle, DWORD state) {
    {
        std::lock_guard lock(mutex);
        if (Find(handle) == nullptr) return LINEERR_INVALCALLHANDLE;
    }
    Later([=] {
        SetState(handle, state);
        Complete(request, 0);
    });
    return static_cast<LONG>(request);
}

}  // namespace

extern "C" {

LONG TSPI_lineNegotiateTSPIVersion(DWORD, DWORD, DWORD high, LPDWORD version) {
    *version = high < TAPI_CURRENT_VERSION ? high : TAPI_CURRENT_VERSION;
    return 0;
}

LONG TSPI_providerEnumDevices(DWORD, LPDWORD lines, LPDWORD phones, HPROVIDER, LINEEVENT,
                              PHONEEVENT) {
    *lines = 1;
    *phones = 0;
    return 0;
}

LONG TSPI_providerInit(DWORD, DWORD, DWORD, DWORD, DWORD_PTR, DWORD_PTR,
                       ASYNC_COMPLETION completion, LPDWORD options) {
    std::lock_guard lock(mutex);
    completion_proc = completion;
    *options = 0;
    return 0;
}

LONG TSPI_providerShutdown(DWORD, DWORD) {
    std::vector<std::thread> finishing;
    {
        std::lock_guard lock(mutex);
        finishing.swap(workers);
    }
    for (std::thread& worker : finishing) worker.join();
    std::lock_guard lock(mutex);
    calls.clear();
    line_proc = nullptr;
    return 0;
}

LONG TSPI_lineOpen(DWORD device, HTAPILINE line, LPHDRVLINE handle, DWORD, LINEEVENT proc) {
    if (device != 0) return LINEERR_BADDEVICEID;
    {
        std::lock_guard lock(mutex);
        line_proc = proc;
        tapi_line = line;
        calls.push_back({});
    }
    *handle = reinterpret_cast<HDRVLINE>(0x51);
    const HDRVCALL incoming = Handle(0);
    Later([=] {
        HTAPICALL tapi = nullptr;
        proc(line, nullptr, LINE_NEWCALL, reinterpret_cast<DWORD_PTR>(incoming),
             reinterpret_cast<DWORD_PTR>(&tapi), 0);
        {
            std::lock_guard lock(mutex);
            Find(incoming)->tapi = tapi;
        }
        SetState(incoming, LINECALLSTATE_OFFERING);
    });
    return 0;
}

LONG TSPI_lineClose(HDRVLINE) { return 0; }

LONG TSPI_lineMakeCall(DRV_REQUESTID request, HDRVLINE, HTAPICALL tapi, LPHDRVCALL handle,
                       LPCWSTR destination, DWORD, const LINECALLPARAMS*) {
    if (destination != nullptr && std::u16string(destination) == u"fail") {
        return LINEERR_INVALADDRESS;
    }
    HDRVCALL made;
    {
        std::lock_guard lock(mutex);
        calls.push_back({tapi, 0});
        made = Handle(calls.size() - 1);
    }
    *handle = made;
    if (destination != nullptr && std::u16string(destination) == u"late-fail") {
        Later([=] { Complete(request, LINEERR_OPERATIONFAILED); });
        return static_cast<LONG>(request);
    }
    Later([=] {
        SetState(made, LINECALLSTATE_DIALING);
        Complete(request, 0);
        SetState(made, LINECALLSTATE_CONNECTED);
    });
    return static_cast<LONG>(request);
}

LONG TSPI_lineAnswer(DRV_REQUESTID request, HDRVCALL call, LPCSTR, DWORD) {
    return CallRequest(request, call, LINECALLSTATE_CONNECTED);
}

LONG TSPI_lineHold(DRV_REQUESTID request, HDRVCALL call) {
    return CallRequest(request, call, LINECALLSTATE_ONHOLD);
}

LONG TSPI_lineUnhold(DRV_REQUESTID request, HDRVCALL call) {
    return CallRequest(request, call, LINECALLSTATE_CONNECTED);
}

LONG TSPI_lineDrop(DRV_REQUESTID request, HDRVCALL call, LPCSTR, DWORD) {
    return CallRequest(request, call, LINECALLSTATE_IDLE);
}

LONG TSPI_lineCloseCall(HDRVCALL handle) {
    std::lock_guard lock(mutex);
    Call* call = Find(handle);
    if (call == nullptr) return LINEERR_INVALCALLHANDLE;
    call->closed = true;
    return 0;
}

LONG TSPI_lineMonitorMedia(HDRVCALL handle, DWORD modes) {
    LINEEVENT proc;
    HTAPILINE line;
    HTAPICALL tapi;
    {
        std::lock_guard lock(mutex);
        const Call* call = Find(handle);
        if (call == nullptr) return LINEERR_INVALCALLHANDLE;
        proc = line_proc;
        line = tapi_line;
        tapi = call->tapi;
    }
    Later([=] {
        proc(line, tapi, LINE_MONITORMEDIA, modes, 0, 100);
        proc(line, tapi, LINE_MONITORDIGITS, '5', LINEDIGITMODE_DTMF, 101);
        proc(line, tapi, LINE_MONITORTONE, 0xA1, 7, 102);
        proc(line, tapi, LINE_GATHERDIGITS, LINEGATHERTERM_TERMDIGIT, 3, 103);
        proc(line, tapi, LINE_GENERATE, LINEGENERATETERM_DONE, 4, 104);
    });
    return 0;
}

LONG TSPI_lineGetCallStatus(HDRVCALL handle, LINECALLSTATUS* status) {
    std::lock_guard lock(mutex);
    const Call* call = Find(handle);
    if (call == nullptr) return LINEERR_INVALCALLHANDLE;
    const DWORD total = status->dwTotalSize;
    std::memset(status, 0, sizeof(LINECALLSTATUS));
    status->dwTotalSize = total;
    status->dwNeededSize = status->dwUsedSize = sizeof(LINECALLSTATUS);
    status->dwCallState = call->state;
    return 0;
}

}  // extern "C"
