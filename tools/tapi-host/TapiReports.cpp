#include "tools/tapi-host/TapiReports.h"

#include "tapi/TapiStructs.h"
#include "tools/tapi-host/TapiText.h"

namespace hostcli {
namespace {

std::string Quoted(const tapi::StructAnswer& answer, DWORD offset, DWORD size) {
    return "\"" +
           StructText(answer.bytes.data(), static_cast<DWORD>(answer.bytes.size()), offset, size) +
           "\"";
}

}  // namespace

std::vector<std::string> DescribeLineStatus(const tapi::StructAnswer& buffer) {
    const auto status = buffer.Fixed<LINEDEVSTATUS>();
    return {
        "flags " + DevStatusFlagNames(status.dwDevStatusFlags) + ", opens " +
            std::to_string(status.dwNumOpens) + ", active calls " +
            std::to_string(status.dwNumActiveCalls) + ", on hold " +
            std::to_string(status.dwNumOnHoldCalls) + ", line features " +
            Hex(status.dwLineFeatures),
    };
}

std::vector<std::string> DescribeCallInfo(const tapi::StructAnswer& buffer) {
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
