/*
 * Drives one TSPI provider for the command-line host. Start negotiates the provider-wide version,
 * enumerates and initialises the devices, and negotiates each line. Commands then open lines and
 * place, act on and inspect calls, and Shutdown closes every open line and shuts the provider
 * down. Each command prints its outcome through output_ and answers false when it fails.
 * Asynchronous operations get a request id from names_ and print it; their completions and the
 * line events arrive through host_.Events() and are printed by the EventPump, which Wait also uses
 * to block for a matching callback.
 */
#include "tools/tapi-host/HostSession.h"

#include <algorithm>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/WideText.h"
#include "tapi/host/CallbackRouter.h"
#include "tapi/TapiStructs.h"
#include "tapi/host/CapsText.h"
#include "tapi/host/TapiHost.h"
#include "tapi/host/TapiHostAddress.h"
#include "tapi/host/TapiNames.h"
#include "tools/tapi-host/TapiReports.h"
#include "tools/tapi-host/TapiText.h"

namespace hostcli {
namespace {

// Each negotiation offers every version from TAPI 1.0 up to the current one, and the provider
// answers with the version it will use.
constexpr DWORD kLowVersion = TAPI_VERSION1_0;
constexpr DWORD kHighVersion = TAPI_CURRENT_VERSION;
// Every line and address state, so the provider reports whatever it can.
constexpr DWORD kAllLineStates = 0x01FFFFFFu;
constexpr DWORD kAllAddressStates = 0x000001FFu;
constexpr DWORD kCountryCodeDefault = 0;
// More addresses than a line of this host's providers has; a larger count is not asked for.
constexpr DWORD kMostAddressesShown = 64;
// How long the end of a run waits for the provider's last callbacks to be printed.
constexpr std::chrono::milliseconds kDrainTime{2000};
// The interval between two line-status reads in WaitInService.
constexpr std::chrono::milliseconds kServicePoll{50};

std::string LineText(DWORD device_id) { return "line" + std::to_string(device_id); }

std::string_view OperationName(HostSession::CallOperation operation) {
    switch (operation) {
        case HostSession::CallOperation::kAnswer:
            return "answer";
        case HostSession::CallOperation::kHold:
            return "hold";
        case HostSession::CallOperation::kUnhold:
            return "unhold";
        case HostSession::CallOperation::kDrop:
            return "drop";
    }
    // Reached only for a value outside the four enumerators that the switch handles.
    return "call";
}

}  // namespace

// The pump gets the host's event queue, names_ and the output, so it can print each callback with
// the host's names as it arrives.
HostSession::HostSession(tapi::TapiHost& host, Output& output, ProviderIds ids)
    : host_(host),
      output_(output),
      ids_(ids),
      pump_(std::make_unique<EventPump>(host.Events(), names_, output)) {}

// Shutdown drains the pump only when the session started; this second drain also prints the
// callbacks that shutting down produced, and covers a session that never started.
HostSession::~HostSession() {
    Shutdown();
    pump_->Drain(kDrainTime);
}

// Prints the TAPI result by name and answers false, so a caller can simply return it.
bool HostSession::Failed(std::string_view what, LONG result) {
    output_.Line("error: " + std::string(what) + ": " + tapi::ResultName(result));
    return false;
}

bool HostSession::Asynchronous(std::string_view what, LONG result) {
    // An asynchronous TSPI function answers a negative error or, on success, the request id;
    // printing that id lets the later completion be matched to this command.
    if (result < 0) return Failed(what, result);
    output_.Line(std::string(what) + ": request " + std::to_string(result));
    return true;
}

bool HostSession::Start() {
    // The provider-wide negotiation comes first; its version is the one that Init and Shutdown are
    // given.
    const tapi::Negotiation provider_wide =
        host_.NegotiateTSPIVersion(tapi::kProviderWideDeviceId, kLowVersion, kHighVersion);
    output_.Line("negotiate provider-wide: result " + tapi::ResultName(provider_wide.result) +
                 ", version " + Hex(provider_wide.version));
    // Nothing has been initialised yet, so a failure here needs no shutdown; started_ stays false.
    if (provider_wide.result != 0) return false;
    provider_version_ = provider_wide.version;

    const tapi::Enumeration devices = host_.EnumDevices(ids_.provider_id);
    output_.Line("enumerate provider " + std::to_string(ids_.provider_id) + ": result " +
                 tapi::ResultName(devices.result) + ", " + std::to_string(devices.lines) +
                 " line(s), " + std::to_string(devices.phones) + " phone(s)");
    if (devices.result != 0) return false;

    const tapi::InitOutcome init = host_.Init({.tspi_version = provider_version_,
                                               .provider_id = ids_.provider_id,
                                               .line_id_base = ids_.line_base,
                                               .phone_id_base = ids_.phone_base,
                                               .lines = devices.lines,
                                               .phones = devices.phones});
    output_.Line("init provider " + std::to_string(ids_.provider_id) + " (line ids from " +
                 std::to_string(ids_.line_base) + "): result " + tapi::ResultName(init.result));
    if (init.result != 0) return false;
    // started_ is set only once Init succeeds, so Shutdown does nothing for a session that failed
    // before that point, but still runs when only the per-line negotiations fail.
    started_ = true;
    lines_ = devices.lines;

    bool all_negotiated = true;
    // Line device ids count up from line_base: with line_base 10 and two lines, devices 10 and 11
    // are negotiated.
    for (DWORD index = 0; index < lines_; ++index) {
        const DWORD device_id = ids_.line_base + index;
        const tapi::Negotiation line =
            host_.NegotiateTSPIVersion(device_id, kLowVersion, kHighVersion);
        output_.Line("negotiate " + LineText(device_id) + ": result " +
                     tapi::ResultName(line.result) + ", version " + Hex(line.version));
        // Only a line that negotiated gets a version, and KnownDevice refuses every other line, so
        // the session can go on using the working lines even when Start answers false.
        if (line.result == 0) line_versions_[device_id] = line.version;
        all_negotiated = all_negotiated && line.result == 0;
    }
    return all_negotiated;
}

bool HostSession::Shutdown() {
    if (!started_) return true;
    pump_->Drain(kDrainTime);
    while (!open_lines_.empty()) Close(open_lines_.begin()->first);
    started_ = false;
    const LONG result = host_.Shutdown(provider_version_, ids_.provider_id);
    output_.Line("shutdown provider " + std::to_string(ids_.provider_id) + ": result " +
                 tapi::ResultName(result));
    return result == 0;
}

bool HostSession::KnownDevice(DWORD device_id) {
    if (line_versions_.count(device_id) != 0) return true;
    output_.Line("error: " + LineText(device_id) + " is not a negotiated line of the provider");
    return false;
}

std::optional<HDRVLINE> HostSession::OpenLine(DWORD device_id) {
    const auto it = open_lines_.find(device_id);
    if (it != open_lines_.end()) return it->second;
    output_.Line("error: " + LineText(device_id) + " is not open (open " +
                 std::to_string(device_id) + ")");
    return std::nullopt;
}

std::optional<CallHandles> HostSession::KnownCall(std::string_view call) {
    std::optional<CallHandles> handles = names_.FindCall(call);
    if (!handles) {
        output_.Line("error: no call named " + std::string(call));
        return std::nullopt;
    }
    // A call whose placing was refused was already removed by KeepCall; a named call that still
    // has no provider handle cannot be acted on.
    if (handles->provider_call == nullptr) {
        output_.Line("error: " + std::string(call) + " has no provider handle");
        return std::nullopt;
    }
    // A call whose makecall or pickup failed is gone at the provider: say so rather than show
    // what its stale handle answers.
    if (handles->placed_by != 0) {
        // Any nonzero completion result for the placing request stops the call here; a zero
        // result, or a completion that has not arrived yet, lets the call through.
        for (const LONG result : host_.Events().CompletionResults(handles->placed_by)) {
            if (result == 0) continue;
            output_.Line("error: " + std::string(call) +
                         " was never placed: " + names_.RequestLabel(handles->placed_by) +
                         " failed with " + tapi::ResultName(result));
            return std::nullopt;
        }
    }
    return handles;
}

bool HostSession::Open(DWORD device_id) {
    if (!KnownDevice(device_id)) return false;
    if (open_lines_.count(device_id) != 0) {
        output_.Line("error: " + LineText(device_id) + " is open already");
        return false;
    }
    // The line handle given to the provider is the device id encoded by HostNames, so line events
    // show which line they came from without any lookup table.
    const tapi::LineOpened opened = tapi::OpenLine(host_, device_id, HostNames::LineHandle(device_id),
                                                   line_versions_[device_id]);
    if (opened.result != 0) return Failed("open " + LineText(device_id), opened.result);
    // The line is recorded as open before status messages are set, so a failure there does not
    // leave an open line unknown to the session.
    open_lines_[device_id] = opened.handle;
    output_.Line("open " + LineText(device_id) + ": ok");
    const LONG messages =
        tapi::SetStatusMessages(host_, opened.handle, kAllLineStates, kAllAddressStates);
    // An unavailable operation is passed over quietly, and any other failure is only printed;
    // either way the line stays open and Open answers true.
    if (messages != 0 && messages != LINEERR_OPERATIONUNAVAIL) {
        output_.Line("status messages: " + tapi::ResultName(messages));
    }
    return true;
}

bool HostSession::Close(DWORD device_id) {
    const std::optional<HDRVLINE> handle = OpenLine(device_id);
    if (!handle) return false;
    // The line is forgotten before the provider is asked, so after a failed close the session no
    // longer treats the line as open.
    open_lines_.erase(device_id);
    const LONG result = tapi::CloseLine(host_, *handle);
    if (result != 0) return Failed("close " + LineText(device_id), result);
    output_.Line("close " + LineText(device_id) + ": ok");
    return true;
}

bool HostSession::Caps(DWORD device_id) {
    if (!KnownDevice(device_id)) return false;
    const DWORD version = line_versions_[device_id];
    const tapi::StructAnswer caps = tapi::GetDevCaps(host_, device_id, version);
    if (caps.result != 0) return Failed("caps " + LineText(device_id), caps.result);
    // The address count comes from the provider's fixed LINEDEVCAPS part and is capped at
    // kMostAddressesShown, which bounds the number of GetAddressCaps calls.
    const DWORD addresses =
        std::min(caps.Fixed<LINEDEVCAPS>().dwNumAddresses, kMostAddressesShown);
    std::vector<std::vector<BYTE>> address_caps;
    for (DWORD address = 0; address < addresses; ++address) {
        tapi::StructAnswer answer = tapi::GetAddressCaps(host_, device_id, address, version);
        // The first address that fails ends the loop, so FormatLineCaps gets the caps of addresses
        // 0 up to, but not including, that address.
        if (answer.result != 0) break;
        address_caps.push_back(std::move(answer.bytes));
    }
    // FormatLineCaps answers several lines of text, and each one is printed with the same caps
    // prefix.
    std::istringstream text(tapi::FormatLineCaps(caps.bytes, address_caps));
    for (std::string line; std::getline(text, line);) {
        output_.Line("caps " + LineText(device_id) + ": " + line);
    }
    return true;
}

bool HostSession::Status(std::optional<DWORD> device_id) {
    if (!device_id) {
        if (open_lines_.empty()) output_.Line("status: no line is open");
        bool all = true;
        // Iterates over a copy of open_lines_ and carries on after a failure; the result is false
        // if any line failed.
        for (const auto& [device, handle] : std::map<DWORD, HDRVLINE>(open_lines_)) {
            // Status(device) comes first in the expression, so every line is still queried once
            // `all` is already false.
            all = Status(device) && all;
        }
        return all;
    }
    const std::optional<HDRVLINE> handle = OpenLine(*device_id);
    if (!handle) return false;
    const tapi::StructAnswer status = tapi::GetLineDevStatus(host_, *handle);
    if (status.result != 0) return Failed("status " + LineText(*device_id), status.result);
    for (const std::string& line : DescribeLineStatus(status)) {
        output_.Line("status " + LineText(*device_id) + ": " + line);
    }
    return true;
}

bool HostSession::WaitInService(DWORD device_id, std::chrono::milliseconds timeout) {
    const std::optional<HDRVLINE> handle = OpenLine(device_id);
    if (!handle) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    constexpr DWORD kInService = LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE;
    DWORD flags = 0;
    for (;;) {
        const tapi::StructAnswer status = tapi::GetLineDevStatus(host_, *handle);
        if (status.result != 0) return Failed("inservice " + LineText(device_id), status.result);
        flags = status.Fixed<LINEDEVSTATUS>().dwDevStatusFlags;
        // The provider sets the features just after the flags, on its own thread: the line is
        // ready once both show, and a call placed next finds its features in place. A line with
        // an active call may offer no line feature at all (its one call is up): in service is
        // enough then.
        const LINEDEVSTATUS fixed = status.Fixed<LINEDEVSTATUS>();
        const bool ready = fixed.dwLineFeatures != 0 || fixed.dwNumActiveCalls != 0;
        // Both flags of kInService must be set, and the line must be ready; the flags alone are
        // not enough.
        if ((flags & kInService) == kInService && ready) {
            output_.Line("inservice " + LineText(device_id) + ": " + DevStatusFlagNames(flags));
            return true;
        }
        // The deadline is checked only after a read, so even a zero timeout reads the status once,
        // and the timeout message shows the flags of the last read.
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kServicePoll);
    }
    output_.Line("error: inservice " + LineText(device_id) + ": timed out after " +
                 std::to_string(timeout.count()) + " ms, flags " + DevStatusFlagNames(flags));
    return false;
}

void HostSession::KeepCall(HTAPICALL tapi_call, DRV_REQUESTID request,
                           const tapi::CallOutcome& outcome) {
    // A nonnegative result is the request id, meaning the provider accepted the call, so its
    // provider handle and placing request are recorded. A refusal removes the call's name and the
    // request made for it.
    if (outcome.result >= 0) {
        names_.SetProviderCall(tapi_call, outcome.call);
        names_.SetPlacingRequest(tapi_call, request);
    } else {
        names_.RemoveCall(tapi_call);
    }
}

bool HostSession::MakeCall(DWORD device_id, const std::string& number) {
    const std::optional<HDRVLINE> line = OpenLine(device_id);
    if (!line) return false;
    // The TAPI-side handle is made and named before the provider is asked, so callbacks sent for
    // this call can be printed with its name.
    const HTAPICALL tapi_call = tapi::CallbackRouter::NewTapiCallHandle();
    const std::string name = names_.AddCall(tapi_call, device_id);
    // The request is tied to the call, so RemoveCall forgets it along with the call.
    const DRV_REQUESTID request = names_.AddRequest("makecall " + name, tapi_call);
    // TSPI takes UTF-16 text, and this buffer lives until MakeCall returns.
    const std::u16string destination = platform::Utf8ToUtf16(number);
    const tapi::CallOutcome outcome =
        host_.MakeCall(request, *line, tapi_call, destination.c_str(), kCountryCodeDefault);
    KeepCall(tapi_call, request, outcome);
    return Asynchronous("makecall " + LineText(device_id) + " " + number + " (" + name + ")",
                        outcome.result);
}

bool HostSession::Pickup(DWORD device_id, const std::string& number) {
    const std::optional<HDRVLINE> line = OpenLine(device_id);
    if (!line) return false;
    const HTAPICALL tapi_call = tapi::CallbackRouter::NewTapiCallHandle();
    const std::string name = names_.AddCall(tapi_call, device_id);
    const DRV_REQUESTID request = names_.AddRequest("pickup " + name, tapi_call);
    const std::u16string destination = platform::Utf8ToUtf16(number);
    // Address 0 and a null group id are passed to the provider; only the line and the number come
    // from the command.
    const tapi::CallOutcome outcome = host_.Pickup(request, *line, /*address_id=*/0, tapi_call,
                                                   destination.c_str(), /*group_id=*/nullptr);
    KeepCall(tapi_call, request, outcome);
    return Asynchronous("pickup " + LineText(device_id) + " " + number + " (" + name + ")",
                        outcome.result);
}

bool HostSession::OnCall(CallOperation operation, std::string_view call) {
    const std::optional<CallHandles> handles = KnownCall(call);
    if (!handles) return false;
    const HDRVCALL provider_call = handles->provider_call;
    const std::string what = std::string(OperationName(operation)) + " " + handles->name;
    // Each operation gets its own request tied to the call, so its completion prints with a label
    // such as "hold call2" and is forgotten when the call is closed.
    const DRV_REQUESTID request = names_.AddRequest(what, handles->tapi_call);
    switch (operation) {
        case CallOperation::kAnswer:
            return Asynchronous(what, host_.Answer(request, provider_call));
        case CallOperation::kHold:
            return Asynchronous(what, host_.Hold(request, provider_call));
        case CallOperation::kUnhold:
            return Asynchronous(what, host_.Unhold(request, provider_call));
        case CallOperation::kDrop:
            return Asynchronous(what, host_.Drop(request, provider_call));
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

bool HostSession::MonitorMedia(std::string_view call, DWORD media_modes) {
    const std::optional<CallHandles> handles = KnownCall(call);
    if (!handles) return false;
    const std::string what = "monitormedia " + handles->name;
    // MonitorMedia answers at once with no request: zero means success and anything else is an
    // error.
    const LONG result = host_.MonitorMedia(handles->provider_call, media_modes);
    if (result != 0) return Failed(what, result);
    output_.Line(what + ": " + MediaModeNames(media_modes));
    return true;
}

bool HostSession::CallInfo(std::string_view call) {
    const std::optional<CallHandles> handles = KnownCall(call);
    if (!handles) return false;
    const tapi::StructAnswer info = tapi::GetCallInfo(host_, handles->provider_call);
    if (info.result != 0) return Failed("callinfo " + handles->name, info.result);
    for (const std::string& line : DescribeCallInfo(info)) {
        output_.Line("callinfo " + handles->name + ": " + line);
    }
    return true;
}

bool HostSession::CallStatus(std::string_view call) {
    const std::optional<CallHandles> handles = KnownCall(call);
    if (!handles) return false;
    const tapi::StructAnswer status = tapi::GetCallStatus(host_, handles->provider_call);
    if (status.result != 0) return Failed("callstatus " + handles->name, status.result);
    for (const std::string& line : DescribeCallStatus(status)) {
        output_.Line("callstatus " + handles->name + ": " + line);
    }
    return true;
}

bool HostSession::CloseCall(std::string_view call) {
    // Refused before anything else when the provider does not export TSPI_lineCloseCall.
    if (!Exported(host_.Exports().lineCloseCall != nullptr, "TSPI_lineCloseCall")) return false;
    const std::optional<CallHandles> handles = KnownCall(call);
    if (!handles) return false;
    // Every callback of the call so far is printed (and can name it) before its records go.
    pump_->Drain(kDrainTime);
    const LONG result = host_.CloseCall(handles->provider_call);
    if (result != 0) return Failed("closecall " + handles->name, result);
    // A second drain prints the callbacks that closing produced, before their records are removed
    // as well.
    pump_->Drain(kDrainTime);
    // As TAPI after lineDeallocateCall, the host keeps nothing of the call: its name, the
    // requests made for it and the callbacks about it, so a long run does not grow per call.
    const std::vector<DRV_REQUESTID> requests = names_.RemoveCall(handles->tapi_call);
    // Selects the completions of the requests forgotten with the call, and the line events about
    // the call, including the LINE_NEWCALL that announced it, whose handle is in new_call.
    const auto about_call = [&](const tapi::HostEvent& event) {
        if (event.kind == tapi::CallbackKind::AsyncCompletion) {
            return std::find(requests.begin(), requests.end(), event.request_id) != requests.end();
        }
        return event.kind == tapi::CallbackKind::LineEvent &&
               (event.call == handles->tapi_call ||
                (event.message == LINE_NEWCALL && event.new_call == handles->tapi_call));
    };
    // Removed from both the host's event store and the pump's store, so a later Wait cannot match
    // them.
    host_.Events().Forget(about_call);
    pump_->Forget(about_call);
    output_.Line("closecall " + handles->name + ": ok");
    return true;
}

bool HostSession::ForgetCallbacks() {
    pump_->Drain(kDrainTime);
    // The drain before this makes sure nothing still unprinted is thrown away by the clear.
    host_.Events().Clear();
    pump_->Forget([](const tapi::HostEvent&) { return true; });
    output_.Line("forget: ok");
    return true;
}

bool HostSession::ListCalls() {
    const std::vector<CallHandles> calls = names_.Calls();
    if (calls.empty()) output_.Line("calls: none");
    for (const CallHandles& call : calls) {
        output_.Line("calls: " + call.name + " on " + LineText(call.device_id) +
                     (call.provider_call == nullptr ? ", no provider handle" : ""));
    }
    return true;
}

bool HostSession::Wait(const WaitCondition& wanted, std::chrono::milliseconds timeout) {
    const auto matches = [&](const tapi::HostEvent& event) {
        // A completion condition ignores message, device and call; it matches any completion, or
        // only the completion of the one request id given.
        if (wanted.completion) {
            return event.kind == tapi::CallbackKind::AsyncCompletion &&
                   (!wanted.request || event.request_id == *wanted.request);
        }
        if (event.kind != tapi::CallbackKind::LineEvent || event.message != wanted.message) {
            return false;
        }
        // DeviceOfLine gives no device for a handle that LineHandle did not make, so such an event
        // never matches a wanted device.
        if (wanted.device && HostNames::DeviceOfLine(event.line) != wanted.device) return false;
        if (!wanted.call.empty()) {
            const HTAPICALL call = event.message == LINE_NEWCALL ? event.new_call : event.call;
            // Calls are compared by name, so an unnamed handle, whose name is empty, never matches
            // a non-empty wanted call.
            if (names_.CallName(call) != wanted.call) return false;
        }
        if (!wanted.state) return true;
        // For LINE_LINEDEVSTATE, param1 holds state bits and any shared bit matches; every other
        // message needs param1 to equal the wanted state exactly.
        if (wanted.message == LINE_LINEDEVSTATE) return (event.param1 & *wanted.state) != 0;
        return event.param1 == *wanted.state;
    };
    const std::optional<tapi::HostEvent> event = pump_->WaitFor(matches, timeout);
    if (!event) {
        output_.Line("error: wait: nothing matched within " + std::to_string(timeout.count()) +
                     " ms");
        return false;
    }
    // Prints EventLine's text for the matched event with its first two characters removed.
    output_.Line("wait: matched " + EventLine(*event, names_).substr(2));
    return true;
}

void HostSession::Sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

}  // namespace hostcli
