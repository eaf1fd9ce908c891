// The host session's commands for a call's digits and tones, park and unpark: each reaches the
// provider through the function TAPI would call, when the provider exports it, and prints the
// outcome.
#include <algorithm>
#include <cstring>

#include "platform/WideText.h"
#include "tapi/TapiStructs.h"
#include "tapi/host/CallbackRouter.h"
#include "tapi/host/TapiHost.h"
#include "tapi/host/TapiHostAddress.h"
#include "tapi/host/TapiNames.h"
#include "tools/tapi-host/HostSession.h"
#include "tools/tapi-host/ListPointer.h"
#include "tools/tapi-host/TapiText.h"

namespace hostcli {

bool HostSession::GatherDigits(std::string_view call, DWORD modes, DWORD count,
                               const std::string& termination, DWORD first_timeout,
                               DWORD inter_timeout) {
    const tapi::TspiExports& exports = host_.Exports();
    // An absent TSPI_lineGatherDigits or an unknown call ends the command here, with the reason
    // already printed by Exported or KnownCall.
    if (!Exported(exports.lineGatherDigits != nullptr, "TSPI_lineGatherDigits")) return false;
    const std::optional<CallHandles> handles = KnownCall(call);
    if (!handles) return false;
    const std::string what = "gatherdigits " + handles->name;
    // The end-to-end counter is shared by the gathering and generating commands and starts at 0,
    // so the first id is 1; an id is used up even when the provider then refuses the request.
    const DWORD id = ++last_end_to_end_id_;
    // One character more than TAPI's count, always NUL: what was gathered reads as a text.
    auto buffer = std::make_unique<std::vector<char16_t>>(std::size_t{count} + 1, u'\0');
    // An empty termination string is passed as null, so the provider gets no termination digits at
    // all.
    const std::u16string ends = platform::Utf8ToUtf16(termination);
    // Count 0 passes a null buffer, which cancels the call's gathering; the buffer made above is
    // then simply dropped when the function returns.
    const LONG result = exports.lineGatherDigits(
        handles->provider_call, id, modes, count == 0 ? nullptr : buffer->data(), count,
        ends.empty() ? nullptr : ends.c_str(), first_timeout, inter_timeout);
    // A refused gathering keeps no buffer and leaves the call's earlier latest gathering in place
    // for Gathered.
    if (result != 0) return Failed(what, result);
    if (count == 0) {
        output_.Line(what + ": cancelled");
        return true;
    }
    // The span covers the `count` digits but not the extra terminator, and it replaces the call's
    // previous entry; the previous buffer itself stays in digit_buffers_ in case the provider
    // still writes to it.
    latest_digits_[handles->name] = std::span<const char16_t>(buffer->data(), count);
    // Moving the unique_ptr leaves the vector where it is, so the span stored just above keeps
    // pointing at live memory.
    digit_buffers_.push_back(std::move(buffer));
    output_.Line(what + ": id " + std::to_string(id));
    return true;
}

bool HostSession::Gathered(std::string_view call) {
    // The map's transparent comparator lets the string_view be looked up without building a
    // string.
    const auto found = latest_digits_.find(call);
    if (found == latest_digits_.end()) {
        output_.Line("error: nothing gathered on " + std::string(call));
        return false;
    }
    const std::span<const char16_t> digits = found->second;
    // Reading stops at the first NUL inside the span. For example, with count 4 and "12" gathered,
    // the buffer holds "12\0\0" and prints "12"; a full buffer has no NUL inside the span and
    // prints all four digits.
    const auto end = std::find(digits.begin(), digits.end(), u'\0');
    output_.Line("gathered " + std::string(call) + ": \"" +
                 platform::Utf16ToUtf8(std::u16string(digits.begin(), end)) + "\"");
    return true;
}

bool HostSession::GenerateDigits(std::string_view call, DWORD mode, const std::string& digits,
                                 DWORD duration) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.lineGenerateDigits != nullptr, "TSPI_lineGenerateDigits")) {
        return false;
    }
    const std::optional<CallHandles> handles = KnownCall(call);
    if (!handles) return false;
    const std::string what = "generatedigits " + handles->name + " " + digits;
    const DWORD id = ++last_end_to_end_id_;
    // The digits go to the provider as NUL-terminated UTF-16; the string outlives the synchronous
    // call that reads it.
    const std::u16string text = platform::Utf8ToUtf16(digits);
    const LONG result =
        exports.lineGenerateDigits(handles->provider_call, id, mode, text.c_str(), duration);
    if (result != 0) return Failed(what, result);
    output_.Line(what + ": id " + std::to_string(id));
    return true;
}

bool HostSession::GenerateTone(std::string_view call, DWORD mode, DWORD duration,
                               const std::vector<LINEGENERATETONE>& tones) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.lineGenerateTone != nullptr, "TSPI_lineGenerateTone")) return false;
    const std::optional<CallHandles> handles = KnownCall(call);
    if (!handles) return false;
    const std::string what = "generatetone " + handles->name;
    const DWORD id = ++last_end_to_end_id_;
    // The tone list is passed as a count, then the list, taken from the vector; this argument
    // order differs from MonitorTones because each follows its own TSPI function.
    const LONG result = exports.lineGenerateTone(handles->provider_call, id, mode, duration,
                                                 static_cast<DWORD>(tones.size()), ListOf(tones));
    if (result != 0) return Failed(what, result);
    output_.Line(what + ": id " + std::to_string(id));
    return true;
}

bool HostSession::MonitorDigits(std::string_view call, DWORD modes) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.lineMonitorDigits != nullptr, "TSPI_lineMonitorDigits")) return false;
    const std::optional<CallHandles> handles = KnownCall(call);
    if (!handles) return false;
    const std::string what = "monitordigits " + handles->name;
    // Synchronous: 0 means the monitoring took effect, and the modes are echoed by name rather
    // than as a number.
    const LONG result = exports.lineMonitorDigits(handles->provider_call, modes);
    if (result != 0) return Failed(what, result);
    output_.Line(what + ": " + DigitModeNames(modes));
    return true;
}

bool HostSession::MonitorTones(std::string_view call, DWORD list_id,
                               const std::vector<LINEMONITORTONE>& tones) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.lineMonitorTones != nullptr, "TSPI_lineMonitorTones")) return false;
    const std::optional<CallHandles> handles = KnownCall(call);
    if (!handles) return false;
    const std::string what = "monitortones " + handles->name + " list " + std::to_string(list_id);
    // Here the list comes before its count, unlike in GenerateTone.
    const LONG result = exports.lineMonitorTones(handles->provider_call, list_id, ListOf(tones),
                                                 static_cast<DWORD>(tones.size()));
    if (result != 0) return Failed(what, result);
    output_.Line(what + ": " + std::to_string(tones.size()) + " tone(s)");
    return true;
}

bool HostSession::Park(std::string_view call, const std::string& destination, DWORD size) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.linePark != nullptr, "TSPI_linePark")) return false;
    const std::optional<CallHandles> handles = KnownCall(call);
    if (!handles) return false;
    // An empty destination selects non-directed parking, where the provider reports the address it
    // chose.
    const bool directed = !destination.empty();
    const std::string what =
        "park " + handles->name + (directed ? " at " + destination : " nondirected");
    // The request is registered under `what` before its id is handed to the provider.
    const DRV_REQUESTID request = names_.AddRequest(what);
    const std::u16string text = platform::Utf8ToUtf16(destination);
    if (directed) {
        // A directed park needs no answer buffer: the provider only reads the destination, so
        // nothing outlives the command.
        return Asynchronous(what, exports.linePark(request, handles->provider_call,
                                                   LINEPARKMODE_DIRECTED, text.c_str(), nullptr));
    }
    // The buffer holds at least one DWORD, so the write of dwTotalSize below stays in bounds even
    // when `size` is smaller than 4.
    auto buffer = std::make_unique<std::vector<BYTE>>(std::max<std::size_t>(size, sizeof(DWORD)));
    // This sets dwTotalSize, the VARSTRING's first field, to the size the command gave, which
    // tells the provider how much room it has.
    std::memcpy(buffer->data(), &size, sizeof size);
    auto* answer = reinterpret_cast<VARSTRING*>(buffer->data());
    const LONG result = exports.linePark(request, handles->provider_call, LINEPARKMODE_NONDIRECTED,
                                         nullptr, answer);
    // A buffer is kept only when the provider accepted the request (result 0 or a request id),
    // since only then may it write after returning; a refused park leaves the call's earlier entry
    // untouched.
    if (result >= 0) {
        latest_park_[handles->name] = buffer.get();
        park_buffers_.push_back(std::move(buffer));
    }
    return Asynchronous(what, result);
}

bool HostSession::Parked(std::string_view call) {
    const auto found = latest_park_.find(call);
    if (found == latest_park_.end()) {
        output_.Line("error: no non-directed park of " + std::string(call));
        return false;
    }
    const std::vector<BYTE>& bytes = *found->second;
    VARSTRING answer{};
    // The header is copied into a zeroed VARSTRING rather than read in place, so a buffer shorter
    // than the header reads its missing fields as 0 and no misaligned access into the byte vector
    // occurs.
    std::memcpy(&answer, bytes.data(), std::min(bytes.size(), sizeof answer));
    std::string text = "parked " + std::string(call) + ": ";
    // With no string written, the sizes the provider filled in are reported instead, so a larger
    // `size` can be chosen for the next park.
    if (answer.dwStringSize == 0) {
        text += "no address, needs " + std::to_string(answer.dwNeededSize) + " bytes of " +
                std::to_string(answer.dwTotalSize);
    } else {
        // Read only within the size the host gave and the provider said it used.
        const DWORD used = std::min<DWORD>(answer.dwUsedSize, static_cast<DWORD>(bytes.size()));
        // StructText reads the string at its offset and size, but only within the `used` bytes
        // bounded above.
        text += "\"" + StructText(bytes.data(), used, answer.dwStringOffset, answer.dwStringSize) +
                "\", used " + std::to_string(answer.dwUsedSize) + " of " +
                std::to_string(answer.dwTotalSize) + " bytes";
    }
    output_.Line(text);
    return true;
}

bool HostSession::Unpark(DWORD device_id, DWORD address, const std::string& number) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.lineUnpark != nullptr, "TSPI_lineUnpark")) return false;
    const std::optional<HDRVLINE> line = OpenLine(device_id);
    if (!line) return false;
    std::string name;
    // TAPI's handle for the unparked call is made and named before the request, so the provider
    // receives it and the command can print its name.
    const HTAPICALL tapi_call = NewCall(device_id, &name);
    const std::string what =
        "unpark line" + std::to_string(device_id) + " " + number + " (" + name + ")";
    const DRV_REQUESTID request = names_.AddRequest("unpark " + name);
    const std::u16string destination = platform::Utf8ToUtf16(number);
    tapi::CallOutcome outcome;
    outcome.result =
        exports.lineUnpark(request, *line, address, tapi_call, &outcome.call, destination.c_str());
    // KeepCall runs before the result is printed: it names the provider's handle when the request
    // was accepted, or forgets the name made above when it was refused.
    KeepCall(tapi_call, request, outcome);
    return Asynchronous(what, outcome.result);
}

}  // namespace hostcli
