#include "tools/tapi-host/TapiReports.h"

#include <algorithm>
#include <cstring>

#include "tapi/TapiStructs.h"
#include "tools/tapi-host/TapiText.h"

namespace hostcli {
namespace {

constexpr DWORD kFirstTry = 4096;
constexpr DWORD kLargest = 64 * 1024;
constexpr int kTries = 4;

// A copy of the structure's fixed part; what lies beyond the filled size reads as zero.
template <typename Struct>
Struct FixedPart(const StructBuffer& buffer) {
    Struct value{};
    const std::size_t have = buffer.words.size() * sizeof(DWORD);
    std::memcpy(&value, buffer.Data(), std::min(sizeof(Struct), have));
    return value;
}

std::string Quoted(const StructBuffer& buffer, DWORD offset, DWORD size) {
    return "\"" + StructText(buffer.Data(), buffer.Total(), offset, size) + "\"";
}

}  // namespace

LONG FetchStruct(std::size_t fixed_size, const std::function<LONG(void*)>& fill,
                 StructBuffer& buffer) {
    DWORD total = std::max<DWORD>(kFirstTry, static_cast<DWORD>(fixed_size));
    LONG result = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        buffer.words.assign((total + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
        buffer.words[0] = total;
        result = fill(buffer.words.data());
        // The provider must not have changed dwTotalSize; the host keeps its own.
        buffer.words[0] = total;
        const DWORD needed = buffer.words.size() > 1 ? buffer.words[1] : 0;
        if (result != 0 || needed <= total || needed > kLargest) return result;
        total = needed;
    }
    return result;
}

std::vector<std::string> DescribeLineCaps(const StructBuffer& buffer) {
    const auto caps = FixedPart<LINEDEVCAPS>(buffer);
    return {
        "name " + Quoted(buffer, caps.dwLineNameOffset, caps.dwLineNameSize) + ", provider " +
            Quoted(buffer, caps.dwProviderInfoOffset, caps.dwProviderInfoSize) + ", switch " +
            Quoted(buffer, caps.dwSwitchInfoOffset, caps.dwSwitchInfoSize),
        "permanent id " + Hex(caps.dwPermanentLineID) + ", addresses " +
            std::to_string(caps.dwNumAddresses) + ", max active calls " +
            std::to_string(caps.dwMaxNumActiveCalls),
        "media modes " + Hex(caps.dwMediaModes) + ", bearer modes " + Hex(caps.dwBearerModes) +
            ", answer mode " + Hex(caps.dwAnswerMode) + ", dev cap flags " +
            Hex(caps.dwDevCapFlags),
        "line states " + Hex(caps.dwLineStates) + ", line features " + Hex(caps.dwLineFeatures) +
            ", address modes " + Hex(caps.dwAddressModes),
    };
}

std::vector<std::string> DescribeLineStatus(const StructBuffer& buffer) {
    const auto status = FixedPart<LINEDEVSTATUS>(buffer);
    return {
        "flags " + DevStatusFlagNames(status.dwDevStatusFlags) + ", opens " +
            std::to_string(status.dwNumOpens) + ", active calls " +
            std::to_string(status.dwNumActiveCalls) + ", on hold " +
            std::to_string(status.dwNumOnHoldCalls) + ", line features " +
            Hex(status.dwLineFeatures),
    };
}

std::vector<std::string> DescribeCallInfo(const StructBuffer& buffer) {
    const auto info = FixedPart<LINECALLINFO>(buffer);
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

std::vector<std::string> DescribeCallStatus(const StructBuffer& buffer) {
    const auto status = FixedPart<LINECALLSTATUS>(buffer);
    return {
        "state " + CallStateName(status.dwCallState) + ", mode " + Hex(status.dwCallStateMode) +
            ", privilege " + Hex(status.dwCallPrivilege) + ", features " +
            Hex(status.dwCallFeatures),
    };
}

}  // namespace hostcli
