#include "tapi/host/HostEvent.h"

#include <cstdio>

#include "tapi/host/TapiNames.h"

namespace tapi {
namespace {

std::string PointerText(const void* handle) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", handle);
    return handle == nullptr ? "0" : text;
}

std::string ParamText(DWORD_PTR value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string ParamsText(const HostEvent& event) {
    return " param1=" + ParamText(event.param1) + " param2=" + ParamText(event.param2) +
           " param3=" + ParamText(event.param3);
}

}  // namespace

std::string Describe(const HostEvent& event) {
    switch (event.kind) {
        case CallbackKind::LineCreate:
        case CallbackKind::LineEvent:
            return MessageName(event.message) + " line=" + PointerText(event.line) +
                   " call=" + PointerText(event.call) + ParamsText(event);
        case CallbackKind::PhoneCreate:
        case CallbackKind::PhoneEvent:
            return MessageName(event.message) + " phone=" + PointerText(event.phone) +
                   ParamsText(event);
        case CallbackKind::AsyncCompletion:
            return "completion request=" + std::to_string(event.request_id) +
                   " result=" + ResultName(event.result);
    }
    return "unknown callback";
}

}  // namespace tapi
