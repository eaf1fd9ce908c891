// What the command-line host does with the provider it loaded: TAPI's start-up and shut-down,
// and one operation per command, each printing its outcome.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tapi/Tapi.h"
#include "tapi/TapiStructs.h"
#include "tools/tapi-host/EventPump.h"
#include "tools/tapi-host/HostNames.h"
#include "tools/tapi-host/Output.h"

namespace tapi {
class TapiHost;
struct CallOutcome;
}

namespace hostcli {

struct ProviderIds {
    DWORD provider_id = 1;
    DWORD line_base = 0;
    DWORD phone_base = 0;
};

// What a `wait` command waits for: a message (or a request's completion) and optional filters.
struct WaitCondition {
    bool completion = false;        // ASYNC_COMPLETION instead of a line message
    DWORD message = 0;              // a line message number, when not a completion
    std::optional<DWORD> state;     // LINE_CALLSTATE: the state; LINE_LINEDEVSTATE: a state bit
    std::string call;               // a call name ("call1"), empty for any
    std::optional<DWORD> device;    // the line's device id
    std::optional<DRV_REQUESTID> request;  // a completion's request id
};

// The entries of a media-control command, one list per kind.
struct MediaControlEntries {
    std::vector<LINEMEDIACONTROLDIGIT> digits;
    std::vector<LINEMEDIACONTROLMEDIA> media;
    std::vector<LINEMEDIACONTROLTONE> tones;
    std::vector<LINEMEDIACONTROLCALLSTATE> callStates;
};

// Lifetime: made after the host has loaded the provider, destroyed before the host; the event
// pump it owns follows the host's recorder from construction on. Bound to one thread, the
// command thread (as TAPI serialises these calls for one application); only the pump's own
// thread runs beside it, and it shares only HostNames and Output, which are thread-safe.
class HostSession {
public:
    HostSession(tapi::TapiHost& host, Output& output, ProviderIds ids);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Provider-wide negotiation, enumeration, providerInit and every line's negotiation.
    bool Start();
    // Closes the lines still open, then providerShutdown. Runs once; the destructor calls it.
    bool Shutdown();

    bool Open(DWORD device_id);
    bool Close(DWORD device_id);
    bool Caps(DWORD device_id);
    bool Status(std::optional<DWORD> device_id);
    // Polls the open line's status until CONNECTED and INSERVICE are both set.
    bool WaitInService(DWORD device_id, std::chrono::milliseconds timeout);

    bool MakeCall(DWORD device_id, const std::string& number);
    bool Pickup(DWORD device_id, const std::string& number);
    // answer, hold, unhold, drop: the asynchronous call operations without further arguments.
    enum class CallOperation { kAnswer, kHold, kUnhold, kDrop };
    bool OnCall(CallOperation operation, std::string_view call);
    bool CallInfo(std::string_view call);
    // Asks the provider to report the media modes of `media_modes` on the call
    // (LINE_MONITORMEDIA); 0 stops.
    bool MonitorMedia(std::string_view call, DWORD media_modes);
    bool CallStatus(std::string_view call);
    // TSPI_lineCloseCall (TAPI's lineDeallocateCall); the host then forgets the call's name,
    // its requests and every callback about it.
    bool CloseCall(std::string_view call);
    // The calls the host knows: those made or announced and not closed.
    bool ListCalls();
    // Forgets every callback printed so far (a line's own among them), so later waits see only
    // what comes after and a long run keeps no callback it is done with.
    bool ForgetCallbacks();

    // The line's own requests (HostSessionLineSide.cpp). Each says so when the provider does
    // not export the function it needs. `address` absent: the line (forward: all addresses);
    // `call` empty: none.
    bool Forward(DWORD device_id, std::optional<DWORD> address, DWORD mode,
                 const std::string& destination);
    bool SetTerminal(DWORD device_id, DWORD terminal, DWORD modes, bool enable,
                     std::optional<DWORD> address, std::string_view call);
    bool AddressStatus(DWORD device_id, DWORD address);
    bool SetupTransfer(std::string_view call);
    bool SetupConference(std::optional<DWORD> device_id, std::string_view call, DWORD parties);
    bool CompleteCall(std::string_view call, DWORD mode, DWORD message);
    bool UncompleteCall(DWORD device_id, DWORD completion_id);
    bool MediaControl(DWORD device_id, std::optional<DWORD> address, std::string_view call,
                      const MediaControlEntries& entries);
    bool DevSpecific(DWORD device_id, DWORD address, std::string_view call,
                     std::vector<BYTE> block);
    // To a line, phone or provider by id ("line3", "phone0", "provider1") or to a dialog
    // instance the provider made ("dialog1").
    bool DialogData(std::string_view target, std::vector<BYTE> block);

    // A call's digits and tones, park and unpark (HostSessionCallMedia.cpp). Each says so when
    // the provider does not export the function it needs. The gathering and generating ones
    // print the end-to-end id that the call's LINE_GATHERDIGITS and LINE_GENERATE carry.
    //
    // Gathers up to `count` digits of `modes` into a buffer the session keeps for the call;
    // count 0 cancels the call's gathering. Gathered prints what the call's latest buffer
    // holds (read it after its LINE_GATHERDIGITS).
    bool GatherDigits(std::string_view call, DWORD modes, DWORD count,
                      const std::string& termination, DWORD first_timeout, DWORD inter_timeout);
    bool Gathered(std::string_view call);
    bool GenerateDigits(std::string_view call, DWORD mode, const std::string& digits,
                        DWORD duration);
    bool GenerateTone(std::string_view call, DWORD mode, DWORD duration,
                      const std::vector<LINEGENERATETONE>& tones);
    bool MonitorDigits(std::string_view call, DWORD modes);
    // An empty list stops the monitoring of `list_id`.
    bool MonitorTones(std::string_view call, DWORD list_id,
                      const std::vector<LINEMONITORTONE>& tones);
    // Parks the call at `destination`, or, for an empty one, where the provider chooses: it
    // writes that address into a VARSTRING of `size` bytes, which Parked prints (read it after
    // the request completed).
    bool Park(std::string_view call, const std::string& destination, DWORD size);
    bool Parked(std::string_view call);
    // Takes the call parked at `number` to the line's address (names the new call).
    bool Unpark(DWORD device_id, DWORD address, const std::string& number);

    bool Wait(const WaitCondition& wanted, std::chrono::milliseconds timeout);
    void Sleep(std::chrono::milliseconds duration);
    void Say(std::string_view text) { output_.Line(text); }
    void RequestQuit() { quit_ = true; }
    // The permanent id the host started the provider with.
    DWORD ProviderId() const { return ids_.provider_id; }
    bool QuitRequested() const { return quit_; }

    // Lines of the provider as enumerated.
    DWORD LineCount() const { return lines_; }

private:
    bool Failed(std::string_view what, LONG result);
    // Prints the request the provider accepted (a positive id) or the error it answered.
    bool Asynchronous(std::string_view what, LONG result);
    std::optional<HDRVLINE> OpenLine(DWORD device_id);
    std::optional<CallHandles> KnownCall(std::string_view call);
    // Names the provider's handle of an accepted call and the request that made it; forgets a
    // refused one.
    void KeepCall(HTAPICALL tapi_call, DRV_REQUESTID request, const tapi::CallOutcome& outcome);
    bool KnownDevice(DWORD device_id);
    // LINECALLSELECT_ and the provider's call for a request on the line, an address or a call;
    // empty (the reason printed) for a call the host does not know.
    struct Selection {
        DWORD select = 0;
        HDRVCALL call = nullptr;
    };
    std::optional<Selection> Select(std::optional<DWORD> address, std::string_view call);
    // A new call the provider is about to make for a request: named, with TAPI's handle.
    HTAPICALL NewCall(DWORD device_id, std::string* name);
    // False, with the reason printed, when the provider does not export `name`.
    bool Exported(bool present, std::string_view name);

    tapi::TapiHost& host_;
    Output& output_;
    const ProviderIds ids_;
    HostNames names_;
    std::unique_ptr<EventPump> pump_;
    DWORD provider_version_ = 0;
    DWORD lines_ = 0;
    bool started_ = false;
    bool quit_ = false;
    std::map<DWORD, DWORD> line_versions_;    // device id -> negotiated version
    std::map<DWORD, HDRVLINE> open_lines_;    // device id -> the provider's handle
    DWORD last_end_to_end_id_ = 0;
    // Buffers the provider writes into after the call that passed them returned: a call's
    // gatherings and non-directed parks. Each stays until the session ends, so that no write
    // of the provider's can reach freed memory; the map names the call's latest.
    std::vector<std::unique_ptr<std::vector<char16_t>>> digit_buffers_;
    std::map<std::string, std::span<const char16_t>, std::less<>> latest_digits_;
    std::vector<std::unique_ptr<std::vector<BYTE>>> park_buffers_;
    std::map<std::string, const std::vector<BYTE>*, std::less<>> latest_park_;
};

}  // namespace hostcli
