/*
 * Turns TAPI status and call-info answers into short text lines for the host to print. Each
 * Describe function takes the fixed part of its structure through StructAnswer::Fixed and formats
 * its counts and flags with the TapiText helpers. Variable parts, such as strings, terminal-mode
 * words and forwarding entries, are read by their offset and size. Each of these reads is checked
 * against the answer's byte count, so a bad offset gives empty or "none" text instead of a read
 * past the buffer.
 */
#include "tools/tapi-host/TapiReports.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tapi/TapiStructs.h"
#include "tools/tapi-host/TapiText.h"

namespace hostcli {
namespace {

// StructText returns nothing for an empty or out-of-range part, so such a field prints as two
// quotes with nothing between them.
std::string Quoted(const tapi::StructAnswer& answer, DWORD offset, DWORD size) {
    return "\"" +
           StructText(answer.bytes.data(), static_cast<DWORD>(answer.bytes.size()), offset, size) +
           "\"";
}

// The 32-bit words of a part ("0x00000001,0x00000002"), read only within the answer; "none"
// for an empty part.
std::string Words(const tapi::StructAnswer& answer, DWORD offset, DWORD size) {
    // The sum is taken in 64 bits so that an offset near the top of the DWORD range plus a size
    // cannot wrap around and pass the bounds check. A size that is not a multiple of four drops
    // its trailing bytes: size 10 gives two words.
    const std::uint64_t end = std::uint64_t{offset} + size;
    if (size < sizeof(DWORD) || end > answer.bytes.size()) return "none";
    std::string text;
    for (DWORD at = offset; at + sizeof(DWORD) <= end; at += sizeof(DWORD)) {
        DWORD word = 0;
        // The bytes are copied into a local word because the offset need not be aligned for a
        // DWORD read.
        std::memcpy(&word, answer.bytes.data() + at, sizeof word);
        text += (text.empty() ? "" : ",") + Hex(word);
    }
    return text;
}

}  // namespace

std::vector<std::string> DescribeLineStatus(const tapi::StructAnswer& buffer) {
    // This gives two lines, the counts and line features first and then completions, media modes
    // and terminal-mode words.
    const auto status = buffer.Fixed<LINEDEVSTATUS>();
    return {
        "flags " + DevStatusFlagNames(status.dwDevStatusFlags) + ", opens " +
            std::to_string(status.dwNumOpens) + ", active calls " +
            std::to_string(status.dwNumActiveCalls) + ", on hold " +
            std::to_string(status.dwNumOnHoldCalls) + ", line features " +
            Hex(status.dwLineFeatures),
        "completions " + std::to_string(status.dwNumCallCompletions) +
            ", available media modes " + Hex(status.dwAvailableMediaModes) +
            ", terminal modes " +
            Words(buffer, status.dwTerminalModesOffset, status.dwTerminalModesSize),
    };
}

std::vector<std::string> DescribeAddressStatus(const tapi::StructAnswer& buffer) {
    const auto status = buffer.Fixed<LINEADDRESSSTATUS>();
    std::vector<std::string> lines = {
        "in use " + std::to_string(status.dwNumInUse) + ", active calls " +
            std::to_string(status.dwNumActiveCalls) + ", address features " +
            Hex(status.dwAddressFeatures) + ", rings " + std::to_string(status.dwNumRingsNoAnswer) +
            ", terminal modes " +
            Words(buffer, status.dwTerminalModesOffset, status.dwTerminalModesSize),
        "forward entries " + std::to_string(status.dwForwardNumEntries),
    };
    // Each forwarding entry the answer holds (the 24-byte layout of a provider's status).
    constexpr DWORD kEntrySize = offsetof(LINEFORWARD, dwCallerAddressType);
    // The number of entries listed comes from the forward area's size, not from
    // dwForwardNumEntries, so the two can differ. A size of 48 lists two entries, and a partial
    // entry at the end is skipped.
    const std::uint64_t end = std::uint64_t{status.dwForwardOffset} + status.dwForwardSize;
    // If the forward area lies outside the answer, only the two summary lines are returned.
    if (end > buffer.bytes.size()) return lines;
    for (DWORD at = status.dwForwardOffset; at + kEntrySize <= end; at += kEntrySize) {
        // The entry is zeroed first because only its first kEntrySize bytes are copied, so the
        // fields after that point read as 0.
        LINEFORWARD entry{};
        std::memcpy(&entry, buffer.bytes.data() + at, kEntrySize);
        lines.push_back("forward mode " + Hex(entry.dwForwardMode) + " to " +
                        Quoted(buffer, entry.dwDestAddressOffset, entry.dwDestAddressSize));
    }
    return lines;
}

std::vector<std::string> DescribeCallInfo(const tapi::StructAnswer& buffer) {
    // This gives four lines: identity and media mode, origin and states, then the caller and
    // called parties, each with its name and flags.
    const auto info = buffer.Fixed<LINECALLINFO>();
    return {
        "call id " + std::to_string(info.dwCallID) + ", line device " +
            std::to_string(info.dwLineDeviceID) + ", address " +
            std::to_string(info.dwAddressID) + ", media mode " + Hex(info.dwMediaMode),
        "origin " + CallOriginNames(info.dwOrigin) + ", reason " + Hex(info.dwReason) +
            ", call states " + Hex(info.dwCallStates),
        "caller " + Quoted(buffer, info.dwCallerIDOffset, info.dwCallerIDSize) + " name " +
            Quoted(buffer, info.dwCallerIDNameOffset, info.dwCallerIDNameSize) + " flags " +
            Hex(info.dwCallerIDFlags),
        "called " + Quoted(buffer, info.dwCalledIDOffset, info.dwCalledIDSize) + " name " +
            Quoted(buffer, info.dwCalledIDNameOffset, info.dwCalledIDNameSize) + " flags " +
            Hex(info.dwCalledIDFlags),
    };
}

std::vector<std::string> DescribeCallStatus(const tapi::StructAnswer& buffer) {
    const auto status = buffer.Fixed<LINECALLSTATUS>();
    return {
        "state " + CallStateName(status.dwCallState) + ", mode " + Hex(status.dwCallStateMode) +
            ", privilege " + Hex(status.dwCallPrivilege) + ", features " +
            Hex(status.dwCallFeatures),
    };
}

}  // namespace hostcli
