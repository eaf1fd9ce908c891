// The host session's commands for a line's own requests: each reaches the provider through the
// function TAPI would call, when the provider exports it, and prints the outcome.
#include <cstddef>
#include <cstring>

#include "platform/WideText.h"
#include "tapi/TapiStructs.h"
#include "tapi/host/CallbackRouter.h"
#include "tapi/host/TapiHost.h"
#include "tapi/host/TapiHostAddress.h"
#include "tapi/host/TapiNames.h"
#include "tools/tapi-host/CommandLine.h"
#include "tools/tapi-host/HostSession.h"
#include "tools/tapi-host/ListPointer.h"
#include "tools/tapi-host/TapiReports.h"
#include "tools/tapi-host/TapiText.h"

namespace hostcli {
namespace {

// For example, device 3 gives "line3".
std::string LineText(DWORD device_id) { return "line" + std::to_string(device_id); }

// A LINEFORWARDLIST of one instruction to `destination`, or of none.
std::vector<BYTE> ForwardList(DWORD mode, const std::string& destination) {
    // This is the number of bytes before the entry array, that is, the list's header.
    const std::size_t entryAt = offsetof(LINEFORWARDLIST, ForwardList);
    // "none" gives a list of only its header: its total size is written, and the zero fill leaves
    // the entry count at 0.
    if (destination == "none") {
        std::vector<BYTE> bytes(entryAt, 0);
        const DWORD total = static_cast<DWORD>(bytes.size());
        std::memcpy(bytes.data(), &total, sizeof total);
        return bytes;
    }
    const std::u16string text = platform::Utf8ToUtf16(destination);
    // For example, "12" is 3 UTF-16 units with its terminator, so it takes 6 bytes.
    const std::size_t textSize = (text.size() + 1) * sizeof(char16_t);  // with its terminator
    LINEFORWARD entry{};
    entry.dwForwardMode = mode;
    // Offsets count from the start of the list; the text sits right after the single entry, so
    // "12" makes a total of entryAt + sizeof(LINEFORWARD) + 6 bytes.
    entry.dwDestAddressOffset = static_cast<DWORD>(entryAt + sizeof entry);
    entry.dwDestAddressSize = static_cast<DWORD>(textSize);
    // Appended rather than copied into a presized buffer: g++ 12 at -O2 cannot bound the text's
    // size there and warns of a copy beyond any object.
    std::vector<BYTE> bytes(entryAt, 0);
    const auto append = [&bytes](const void* data, std::size_t size) {
        const auto* first = static_cast<const BYTE*>(data);
        bytes.insert(bytes.end(), first, first + size);
    };
    append(&entry, sizeof entry);
    append(text.c_str(), textSize);
    // The header's first two DWORDs are written last, once the final size is known: the total
    // size, then one entry.
    const DWORD header[2] = {static_cast<DWORD>(bytes.size()), 1};
    std::memcpy(bytes.data(), header, sizeof header);
    return bytes;
}

std::string HexBytes(const std::vector<BYTE>& bytes) {
    std::string text;
    for (const BYTE byte : bytes) {
        const DWORD value = byte;
        text += Hex(value).substr(8);  // the two low digits of "0x000000NN"
    }
    // An empty block prints "-" so that the output line still has a field there.
    return text.empty() ? "-" : text;
}

}  // namespace

// The presence flag is returned unchanged, so callers can return false as soon as it is false.
bool HostSession::Exported(bool present, std::string_view name) {
    if (!present) output_.Line("error: the provider does not export " + std::string(name));
    return present;
}

std::optional<HostSession::Selection> HostSession::Select(std::optional<DWORD> address,
                                                          std::string_view call) {
    // With no call, a given address selects that address and its absence selects the whole line;
    // the call handle stays null.
    if (call.empty()) {
        return Selection{address ? LINECALLSELECT_ADDRESS : LINECALLSELECT_LINE, nullptr};
    }
    const std::optional<CallHandles> handles = KnownCall(call);
    // For an unknown call, KnownCall has already printed the reason.
    if (!handles) return std::nullopt;
    return Selection{LINECALLSELECT_CALL, handles->provider_call};
}

HTAPICALL HostSession::NewCall(DWORD device_id, std::string* name) {
    // The new TAPI handle is registered under a name for the device before any provider call, and
    // the name is handed back for the command's output.
    const HTAPICALL tapi_call = tapi::CallbackRouter::NewTapiCallHandle();
    *name = names_.AddCall(tapi_call, device_id);
    return tapi_call;
}

bool HostSession::Forward(DWORD device_id, std::optional<DWORD> address, DWORD mode,
                          const std::string& destination) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.lineForward != nullptr, "TSPI_lineForward")) return false;
    const std::optional<HDRVLINE> line = OpenLine(device_id);
    if (!line) return false;
    const std::vector<BYTE> list = ForwardList(mode, destination);
    const std::string what = "forward " + LineText(device_id) +
                             (address ? " address" + std::to_string(*address) : " all") + " " +
                             destination;
    const DRV_REQUESTID request = names_.AddRequest(what);
    HDRVCALL consult = nullptr;
    // The third argument is the all-addresses flag, set when no address is given, in which case
    // address id 0 is passed. There is no ring count, no TAPI consultation handle and no call
    // parameters; any consultation handle the provider writes into `consult` is not kept.
    return Asynchronous(what, exports.lineForward(
                                  request, *line, address ? 0 : 1, address.value_or(0),
                                  reinterpret_cast<const LINEFORWARDLIST*>(list.data()), 0,
                                  nullptr, &consult, nullptr));
}

bool HostSession::SetTerminal(DWORD device_id, DWORD terminal, DWORD modes, bool enable,
                              std::optional<DWORD> address, std::string_view call) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.lineSetTerminal != nullptr, "TSPI_lineSetTerminal")) return false;
    const std::optional<HDRVLINE> line = OpenLine(device_id);
    if (!line) return false;
    const std::optional<Selection> selected = Select(address, call);
    if (!selected) return false;
    const std::string what = "setterminal " + LineText(device_id) + " terminal " +
                             std::to_string(terminal) + " " + Hex(modes) +
                             (enable ? " on" : " off");
    const DRV_REQUESTID request = names_.AddRequest(what);
    // Without an address, 0 is passed, and the select value says whether the line, the address or
    // the call is meant.
    return Asynchronous(what, exports.lineSetTerminal(request, *line, address.value_or(0),
                                                      selected->call, selected->select, modes,
                                                      terminal, enable ? 1 : 0));
}

bool HostSession::AddressStatus(DWORD device_id, DWORD address) {
    const std::optional<HDRVLINE> line = OpenLine(device_id);
    if (!line) return false;
    const std::string what = "addressstatus " + LineText(device_id) + " address" +
                             std::to_string(address);
    // This is a synchronous query; each line of the description is printed behind the command's
    // own prefix.
    const tapi::StructAnswer status = tapi::GetAddressStatus(host_, *line, address);
    if (status.result != 0) return Failed(what, status.result);
    for (const std::string& text : DescribeAddressStatus(status)) output_.Line(what + ": " + text);
    return true;
}

bool HostSession::SetupTransfer(std::string_view call) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.lineSetupTransfer != nullptr, "TSPI_lineSetupTransfer")) return false;
    const std::optional<CallHandles> handles = KnownCall(call);
    if (!handles) return false;
    std::string consult_name;
    // The consultation call is named on the transferring call's line before the provider gets its
    // TAPI handle.
    const HTAPICALL consult = NewCall(handles->device_id, &consult_name);
    const std::string what = "setuptransfer " + handles->name + " (" + consult_name + ")";
    const DRV_REQUESTID request = names_.AddRequest(what);
    tapi::CallOutcome outcome;
    // No call parameters are passed (the final null); the provider writes its consultation handle
    // into outcome.call.
    outcome.result = exports.lineSetupTransfer(request, handles->provider_call, consult,
                                               &outcome.call, nullptr);
    KeepCall(consult, request, outcome);
    return Asynchronous(what, outcome.result);
}

bool HostSession::SetupConference(std::optional<DWORD> device_id, std::string_view call,
                                  DWORD parties) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.lineSetupConference != nullptr, "TSPI_lineSetupConference")) {
        return false;
    }
    HDRVLINE line = nullptr;
    HDRVCALL provider_call = nullptr;
    std::string from;
    // A device id takes precedence: the conference is set up on that line with no existing call,
    // and `call` is ignored. Otherwise it starts from the known call, on that call's line.
    if (device_id) {
        const std::optional<HDRVLINE> open = OpenLine(*device_id);
        if (!open) return false;
        line = *open;
        from = LineText(*device_id);
    } else {
        const std::optional<CallHandles> handles = KnownCall(call);
        if (!handles) return false;
        provider_call = handles->provider_call;
        device_id = handles->device_id;
        from = handles->name;
    }
    std::string conference_name;
    std::string consult_name;
    // Both new calls are named up front on the same line, the conference first and then the
    // consultation.
    const HTAPICALL conference = NewCall(*device_id, &conference_name);
    const HTAPICALL consult = NewCall(*device_id, &consult_name);
    const std::string what = "setupconference " + from + " (" + conference_name + ", " +
                             consult_name + ")";
    const DRV_REQUESTID request = names_.AddRequest(what);
    tapi::CallOutcome conference_outcome;
    tapi::CallOutcome consult_outcome;
    const LONG result = exports.lineSetupConference(
        request, provider_call, line, conference, &conference_outcome.call, consult,
        &consult_outcome.call, parties, nullptr);
    // The one result applies to both new calls, so a refusal forgets both names and an acceptance
    // keeps both under the same request.
    conference_outcome.result = consult_outcome.result = result;
    KeepCall(conference, request, conference_outcome);
    KeepCall(consult, request, consult_outcome);
    return Asynchronous(what, result);
}

bool HostSession::CompleteCall(std::string_view call, DWORD mode, DWORD message) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.lineCompleteCall != nullptr, "TSPI_lineCompleteCall")) return false;
    const std::optional<CallHandles> handles = KnownCall(call);
    if (!handles) return false;
    const std::string what = "completecall " + handles->name;
    // The request is tied to the call's TAPI handle, so closing the call also forgets this
    // request.
    const DRV_REQUESTID request = names_.AddRequest(what, handles->tapi_call);
    DWORD completion_id = 0;
    const LONG result =
        exports.lineCompleteCall(request, handles->provider_call, &completion_id, mode, message);
    // Only a negative result is an error. The completion id the provider wrote during the call is
    // printed so that UncompleteCall can be given it later.
    if (result < 0) return Failed(what, result);
    output_.Line(what + ": request " + std::to_string(result) + ", completion id " +
                 std::to_string(completion_id));
    return true;
}

bool HostSession::UncompleteCall(DWORD device_id, DWORD completion_id) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.lineUncompleteCall != nullptr, "TSPI_lineUncompleteCall")) {
        return false;
    }
    const std::optional<HDRVLINE> line = OpenLine(device_id);
    if (!line) return false;
    const std::string what =
        "uncompletecall " + LineText(device_id) + " " + std::to_string(completion_id);
    const DRV_REQUESTID request = names_.AddRequest(what);
    return Asynchronous(what, exports.lineUncompleteCall(request, *line, completion_id));
}

bool HostSession::MediaControl(DWORD device_id, std::optional<DWORD> address,
                               std::string_view call, const MediaControlEntries& entries) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.lineSetMediaControl != nullptr, "TSPI_lineSetMediaControl")) {
        return false;
    }
    const std::optional<HDRVLINE> line = OpenLine(device_id);
    if (!line) return false;
    const std::optional<Selection> selected = Select(address, call);
    if (!selected) return false;
    // Synchronous: each of the four lists is passed with its own count, and 0 means the media
    // control took effect.
    const LONG result = exports.lineSetMediaControl(
        *line, address.value_or(0), selected->call, selected->select, ListOf(entries.digits),
        static_cast<DWORD>(entries.digits.size()), ListOf(entries.media),
        static_cast<DWORD>(entries.media.size()), ListOf(entries.tones),
        static_cast<DWORD>(entries.tones.size()), ListOf(entries.callStates),
        static_cast<DWORD>(entries.callStates.size()));
    const std::string what = "mediacontrol " + LineText(device_id);
    if (result != 0) return Failed(what, result);
    output_.Line(what + ": ok");
    return true;
}

bool HostSession::DevSpecific(DWORD device_id, DWORD address, std::string_view call,
                              std::vector<BYTE> block) {
    const tapi::TspiExports& exports = host_.Exports();
    if (!Exported(exports.lineDevSpecific != nullptr, "TSPI_lineDevSpecific")) return false;
    const std::optional<HDRVLINE> line = OpenLine(device_id);
    if (!line) return false;
    const std::optional<Selection> selected = Select(address, call);
    if (!selected) return false;
    const std::string what = "devspecific " + LineText(device_id);
    const DRV_REQUESTID request = names_.AddRequest(what);
    // The address is passed as given even when a call is selected; an empty block is passed as
    // null with size 0.
    return Asynchronous(what, exports.lineDevSpecific(
                                  request, *line, address, selected->call,
                                  block.empty() ? nullptr : block.data(),
                                  static_cast<DWORD>(block.size())));
}

bool HostSession::DialogData(std::string_view target, std::vector<BYTE> block) {
    struct Kind {
        std::string_view prefix;
        DWORD object_type;
    };
    // The prefixes are tried in order, and none is a prefix of another, so at most one of them
    // matches.
    constexpr Kind kKinds[] = {{"line", TUISPIDLL_OBJECT_LINEID},
                               {"phone", TUISPIDLL_OBJECT_PHONEID},
                               {"provider", TUISPIDLL_OBJECT_PROVIDERID}};
    DWORD object_type = 0;
    DWORD_PTR object_id = 0;
    // A name the host gave a dialog instance is checked first; its object id is the provider's
    // dialog handle.
    if (const std::optional<DialogHandles> dialog = names_.FindDialog(target)) {
        object_type = TUISPIDLL_OBJECT_DIALOGINSTANCE;
        object_id = reinterpret_cast<DWORD_PTR>(dialog->provider_dialog);
    } else {
        for (const Kind& kind : kKinds) {
            if (!target.starts_with(kind.prefix)) continue;
            const std::optional<unsigned long> id = ParseNumber(target.substr(kind.prefix.size()));
            // A matching prefix that is not followed by a number ends the search, leaving
            // object_type 0; for example "line" or "linex" is reported as an error.
            if (!id) break;
            object_type = kind.object_type;
            object_id = *id;
        }
    }
    // Zero means neither a dialog name nor a prefix with an id matched.
    if (object_type == 0) {
        output_.Line("error: not a line, phone, provider or dialog: " + std::string(target));
        return false;
    }
    // The block is passed by pointer, so whatever the provider writes into it is what gets printed
    // after the call.
    const LONG result = host_.Exports().providerGenericDialogData(
        object_id, object_type, block.empty() ? nullptr : block.data(),
        static_cast<DWORD>(block.size()));
    const std::string what = "dialogdata " + std::string(target);
    if (result != 0) return Failed(what, result);
    // The provider may answer in place.
    output_.Line(what + ": ok, block " + HexBytes(block));
    return true;
}

}  // namespace hostcli
