/*
 * Maps TAPI's numeric values to names and back, for the host's printed output and its command
 * parsing. Small tables of value-and-name pairs drive three lookups. ValueName handles values that
 * are exactly one entry, BitNames handles masks joined with '|', and FromName does the reverse
 * lookup by exact name. Anything a table lacks falls back to Hex, so no value disappears from the
 * output. StructText reads a UTF-16 string out of a self-sized structure by offset and size, and
 * MessageFromName searches the message numbers that tapi::MessageName covers.
 */
#include "tools/tapi-host/TapiText.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/PrintableText.h"
#include "tapi/Tapi.h"
#include "tapi/host/TapiNames.h"

namespace hostcli {
namespace {

// One pair serves both single values and bit masks, and its place in a table sets the order of
// names in BitNames output.
struct NamedBit {
    DWORD value;
    std::string_view name;
};

// Call states are looked up with ValueName and FromName as whole values, never split into bits
// here.
constexpr NamedBit kCallStates[] = {
    {LINECALLSTATE_IDLE, "IDLE"},
    {LINECALLSTATE_OFFERING, "OFFERING"},
    {LINECALLSTATE_ACCEPTED, "ACCEPTED"},
    {LINECALLSTATE_DIALTONE, "DIALTONE"},
    {LINECALLSTATE_DIALING, "DIALING"},
    {LINECALLSTATE_RINGBACK, "RINGBACK"},
    {LINECALLSTATE_BUSY, "BUSY"},
    {LINECALLSTATE_SPECIALINFO, "SPECIALINFO"},
    {LINECALLSTATE_CONNECTED, "CONNECTED"},
    {LINECALLSTATE_PROCEEDING, "PROCEEDING"},
    {LINECALLSTATE_ONHOLD, "ONHOLD"},
    {LINECALLSTATE_CONFERENCED, "CONFERENCED"},
    {LINECALLSTATE_ONHOLDPENDCONF, "ONHOLDPENDCONF"},
    {LINECALLSTATE_ONHOLDPENDTRANSFER, "ONHOLDPENDTRANSFER"},
    {LINECALLSTATE_DISCONNECTED, "DISCONNECTED"},
    {LINECALLSTATE_UNKNOWN, "UNKNOWN"},
};

constexpr NamedBit kLineDevStates[] = {
    {LINEDEVSTATE_OTHER, "OTHER"},
    {LINEDEVSTATE_RINGING, "RINGING"},
    {LINEDEVSTATE_CONNECTED, "CONNECTED"},
    {LINEDEVSTATE_DISCONNECTED, "DISCONNECTED"},
    {LINEDEVSTATE_MSGWAITON, "MSGWAITON"},
    {LINEDEVSTATE_MSGWAITOFF, "MSGWAITOFF"},
    {LINEDEVSTATE_INSERVICE, "INSERVICE"},
    {LINEDEVSTATE_OUTOFSERVICE, "OUTOFSERVICE"},
    {LINEDEVSTATE_MAINTENANCE, "MAINTENANCE"},
    {LINEDEVSTATE_OPEN, "OPEN"},
    {LINEDEVSTATE_CLOSE, "CLOSE"},
    {LINEDEVSTATE_NUMCALLS, "NUMCALLS"},
    {LINEDEVSTATE_NUMCOMPLETIONS, "NUMCOMPLETIONS"},
    {LINEDEVSTATE_TERMINALS, "TERMINALS"},
    {LINEDEVSTATE_ROAMMODE, "ROAMMODE"},
    {LINEDEVSTATE_BATTERY, "BATTERY"},
    {LINEDEVSTATE_SIGNAL, "SIGNAL"},
    {LINEDEVSTATE_DEVSPECIFIC, "DEVSPECIFIC"},
    {LINEDEVSTATE_REINIT, "REINIT"},
    {LINEDEVSTATE_LOCK, "LOCK"},
    {LINEDEVSTATE_CAPSCHANGE, "CAPSCHANGE"},
    {LINEDEVSTATE_CONFIGCHANGE, "CONFIGCHANGE"},
    {LINEDEVSTATE_TRANSLATECHANGE, "TRANSLATECHANGE"},
    {LINEDEVSTATE_COMPLCANCEL, "COMPLCANCEL"},
    {LINEDEVSTATE_REMOVED, "REMOVED"},
};

constexpr NamedBit kDevStatusFlags[] = {
    {LINEDEVSTATUSFLAGS_CONNECTED, "CONNECTED"},
    {LINEDEVSTATUSFLAGS_MSGWAIT, "MSGWAIT"},
    {LINEDEVSTATUSFLAGS_INSERVICE, "INSERVICE"},
    {LINEDEVSTATUSFLAGS_LOCKED, "LOCKED"},
};

constexpr NamedBit kCallOrigins[] = {
    {LINECALLORIGIN_OUTBOUND, "OUTBOUND"},   {LINECALLORIGIN_INTERNAL, "INTERNAL"},
    {LINECALLORIGIN_EXTERNAL, "EXTERNAL"},   {LINECALLORIGIN_UNKNOWN, "UNKNOWN"},
    {LINECALLORIGIN_UNAVAIL, "UNAVAIL"},     {LINECALLORIGIN_CONFERENCE, "CONFERENCE"},
    {LINECALLORIGIN_INBOUND, "INBOUND"},
};

constexpr NamedBit kMediaModes[] = {
    {LINEMEDIAMODE_UNKNOWN, "UNKNOWN"},         {LINEMEDIAMODE_INTERACTIVEVOICE, "INTERACTIVEVOICE"},
    {LINEMEDIAMODE_AUTOMATEDVOICE, "AUTOMATEDVOICE"}, {LINEMEDIAMODE_DATAMODEM, "DATAMODEM"},
    {LINEMEDIAMODE_G3FAX, "G3FAX"},             {LINEMEDIAMODE_TDD, "TDD"},
    {LINEMEDIAMODE_G4FAX, "G4FAX"},             {LINEMEDIAMODE_DIGITALDATA, "DIGITALDATA"},
    {LINEMEDIAMODE_TELETEX, "TELETEX"},         {LINEMEDIAMODE_VIDEOTEX, "VIDEOTEX"},
    {LINEMEDIAMODE_TELEX, "TELEX"},             {LINEMEDIAMODE_MIXED, "MIXED"},
    {LINEMEDIAMODE_ADSI, "ADSI"},               {LINEMEDIAMODE_VOICEVIEW, "VOICEVIEW"},
    {LINEMEDIAMODE_VIDEO, "VIDEO"},
};

constexpr NamedBit kDigitModes[] = {
    {LINEDIGITMODE_PULSE, "PULSE"},
    {LINEDIGITMODE_DTMF, "DTMF"},
    {LINEDIGITMODE_DTMFEND, "DTMFEND"},
};

constexpr NamedBit kGatherTerms[] = {
    {LINEGATHERTERM_BUFFERFULL, "BUFFERFULL"},     {LINEGATHERTERM_TERMDIGIT, "TERMDIGIT"},
    {LINEGATHERTERM_FIRSTTIMEOUT, "FIRSTTIMEOUT"}, {LINEGATHERTERM_INTERTIMEOUT, "INTERTIMEOUT"},
    {LINEGATHERTERM_CANCEL, "CANCEL"},
};

constexpr NamedBit kGenerateTerms[] = {
    {LINEGENERATETERM_DONE, "DONE"},
    {LINEGENERATETERM_CANCEL, "CANCEL"},
};

// Returns the first entry whose value matches exactly. Any other value prints as its Hex text, so
// an unlisted state is still shown.
template <std::size_t N>
std::string ValueName(const NamedBit (&table)[N], DWORD value) {
    for (const NamedBit& entry : table) {
        if (entry.value == value) return std::string(entry.name);
    }
    return Hex(value);
}

template <std::size_t N>
std::string BitNames(const NamedBit (&table)[N], DWORD bits) {
    // Zero prints as "none" rather than as an empty string.
    if (bits == 0) return "none";
    std::string names;
    for (const NamedBit& entry : table) {
        if ((bits & entry.value) == 0) continue;
        if (!names.empty()) names += '|';
        names += entry.name;
        // Clearing each named bit means that whatever is left after the loop is exactly the set of
        // bits no entry named.
        bits &= ~entry.value;
    }
    // Unnamed bits are appended as one hex value. A mask holding one named bit and one unnamed bit
    // prints as that name, then '|', then the hex of the unnamed bit.
    if (bits != 0) names += (names.empty() ? "" : "|") + Hex(bits);
    return names;
}

template <std::size_t N>
std::optional<DWORD> FromName(const NamedBit (&table)[N], std::string_view name) {
    // Matching is exact and case-sensitive. Names such as "CONNECTED" occur in more than one
    // table, so the caller's choice of table decides which value comes back.
    for (const NamedBit& entry : table) {
        if (entry.name == name) return entry.value;
    }
    return std::nullopt;
}

// Every message number TAPI's names cover: the line and phone events and the provider-only
// messages from 500.
constexpr DWORD kLastEventMessage = 34;
// The search covers 0 to 34 and then 500 to 506, which is 42 numbers in all.
constexpr DWORD kFirstProviderMessage = 500;
constexpr DWORD kLastProviderMessage = 506;

}  // namespace

std::string Hex(DWORD value) {
    char text[16];
    // Always ten characters with upper-case digits, so 255 prints as "0x000000FF". The 16-byte
    // buffer holds those ten characters plus the terminator.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::string CallStateName(DWORD state) { return ValueName(kCallStates, state); }

std::optional<DWORD> CallStateFromName(std::string_view name) { return FromName(kCallStates, name); }

std::string LineDevStateNames(DWORD states) { return BitNames(kLineDevStates, states); }

std::optional<DWORD> LineDevStateFromName(std::string_view name) {
    return FromName(kLineDevStates, name);
}

std::string DevStatusFlagNames(DWORD flags) { return BitNames(kDevStatusFlags, flags); }

std::string CallOriginNames(DWORD origin) { return BitNames(kCallOrigins, origin); }

std::string MediaModeNames(DWORD modes) { return BitNames(kMediaModes, modes); }

std::optional<DWORD> MediaModeFromName(std::string_view name) {
    return FromName(kMediaModes, name);
}

std::string DigitModeNames(DWORD modes) { return BitNames(kDigitModes, modes); }

std::string GatherTermName(DWORD reason) { return ValueName(kGatherTerms, reason); }

std::string GenerateTermName(DWORD reason) { return ValueName(kGenerateTerms, reason); }

std::optional<DWORD> MessageFromName(std::string_view name) {
    for (DWORD message = 0; message <= kLastProviderMessage; ++message) {
        // On reaching 35 the counter jumps straight to 500, so the numbers in between are never
        // tried; the loop's own increment then continues from 501.
        if (message == kLastEventMessage + 1) message = kFirstProviderMessage;
        if (tapi::MessageName(message) == name) return message;
    }
    return std::nullopt;
}

std::string StructText(const void* base, DWORD total, DWORD offset, DWORD size) {
    // The 64-bit sum keeps offset plus size from wrapping. A zero size or a part that runs past
    // total gives an empty string.
    const std::uint64_t end = std::uint64_t{offset} + size;
    if (size == 0 || end > total) return {};
    // The byte size is halved into UTF-16 units, so an odd size drops its last byte: size 7 reads
    // three characters.
    std::u16string text(size / sizeof(char16_t), u'\0');
    // The bytes are copied instead of read in place, because the offset need not be aligned for
    // char16_t.
    std::memcpy(text.data(), static_cast<const unsigned char*>(base) + offset,
                text.size() * sizeof(char16_t));
    // Text stops at the first NUL, so a terminator counted in the size is not printed, and neither
    // is anything after it.
    const std::size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    // The UTF-16 text is converted by platform::PrintableText before it is returned.
    return platform::PrintableText(text);
}

}  // namespace hostcli
