// One callback that a provider made into the TAPI host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tapi/Tapi.h"

namespace tapi {

// Which of the host's callbacks the provider called.
enum class CallbackKind {
    LineCreate,       // the line-create callback given to TSPI_providerEnumDevices
    PhoneCreate,      // the phone-create callback given to TSPI_providerEnumDevices
    LineEvent,        // the line event callback given to TSPI_lineOpen
    PhoneEvent,       // the phone event callback given to TSPI_phoneOpen
    AsyncCompletion,  // the completion callback given to TSPI_providerInit
};

// The arguments of one callback; fields the kind does not carry stay zero.
struct HostEvent {
    CallbackKind kind = CallbackKind::LineEvent;
    std::uint64_t sequence = 0;  // 1 for the first callback a host recorded, then counting up

    // LineCreate, PhoneCreate, LineEvent, PhoneEvent.
    HTAPILINE line = nullptr;
    HTAPICALL call = nullptr;
    HTAPIPHONE phone = nullptr;
    DWORD message = 0;
    DWORD_PTR param1 = 0;
    DWORD_PTR param2 = 0;
    DWORD_PTR param3 = 0;
    // LINE_NEWCALL: the call handle the host wrote back through param2 (as TAPI answers it).
    HTAPICALL new_call = nullptr;
    // LINE_CREATEDIALOGINSTANCE: the provider's handle for the instance (TAPI names it by that
    // in TSPI_providerGenericDialogData) and the handle the host wrote back as TAPI's own.
    HDRVDIALOGINSTANCE dialog_instance = nullptr;
    HTAPIDIALOGINSTANCE new_dialog_instance = nullptr;
    // LINE_SENDDIALOGINSTANCEDATA: a copy of the data the provider sent (param1, param2 bytes),
    // at most kMaxDialogData bytes.
    std::vector<unsigned char> data{};
    static constexpr std::size_t kMaxDialogData = 64 * 1024;

    // AsyncCompletion.
    DRV_REQUESTID request_id = 0;
    LONG result = 0;
};

// A one-line description for logs and the command-line host, e.g.
// "LINE_CREATE line=0 call=0 param1=0x1 param2=0x0 param3=0x0".
std::string Describe(const HostEvent& event);

}  // namespace tapi
