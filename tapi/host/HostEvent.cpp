/*
 * Formats a HostEvent as one log line: the message or completion, the handles, the three
 * parameters in hexadecimal, and for dialog-instance events the extra handles or data. Small
 * helpers build each piece and Describe joins them according to the callback kind.
 */
#include "tapi/host/HostEvent.h"

#include <cstdio>

#include "tapi/host/TapiNames.h"

namespace tapi {
namespace {

std::string PointerText(const void* handle) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", handle);
    // The text %p gives for null differs between C libraries, so null is written as a plain 0.
    return handle == nullptr ? "0" : text;
}

std::string ParamText(DWORD_PTR value) {
    char text[32];
    // Casting to unsigned long long matches %llX whatever width DWORD_PTR has.
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string ParamsText(const HostEvent& event) {
    return " param1=" + ParamText(event.param1) + " param2=" + ParamText(event.param2) +
           " param3=" + ParamText(event.param3);
}

// What a dialog-instance event carries beyond its parameters: the two handles of a new
// instance, or the data sent to one (as hexadecimal bytes, at most 64 of them).
std::string DialogText(const HostEvent& event) {
    if (event.message == LINE_CREATEDIALOGINSTANCE) {
        return " instance=" + PointerText(event.dialog_instance) +
               " tapi=" + PointerText(event.new_dialog_instance);
    }
    if (event.message != LINE_SENDDIALOGINSTANCEDATA) return {};
    constexpr std::size_t kShown = 64;
    std::string text = " data=";
    // 70 bytes of data print as 64 pairs of hex digits followed by "...".
    for (std::size_t i = 0; i < event.data.size() && i < kShown; ++i) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02X", event.data[i]);
        text += byte;
    }
    if (event.data.size() > kShown) text += "...";
    return text;
}

}  // namespace

std::string Describe(const HostEvent& event) {
    switch (event.kind) {
        case CallbackKind::LineCreate:
        case CallbackKind::LineEvent:
            return MessageName(event.message) + " line=" + PointerText(event.line) +
                   " call=" + PointerText(event.call) + ParamsText(event) + DialogText(event);
        case CallbackKind::PhoneCreate:
        case CallbackKind::PhoneEvent:
            return MessageName(event.message) + " phone=" + PointerText(event.phone) +
                   ParamsText(event);
        case CallbackKind::AsyncCompletion:
            return "completion request=" + std::to_string(event.request_id) +
                   " result=" + ResultName(event.result);
    }
    // Reached only for a kind value outside the enum, since every listed kind returns.
    return "unknown callback";
}

}  // namespace tapi
