/*
 * Holds the process-wide trace sink, cuts lines before they reach it, and finds the string table
 * that a resource-based trace format is read from.
 */
#include "framework/Trace.h"

#include "framework/CDebugBasic.h"
#include "framework/CServiceProvider.h"
#include "platform/Module.h"

CDebugLoggerBase& GetLogger() {
    static CDebugBasic logger;
    return logger;
}

void TraceText(std::u16string text) {
    if (text.size() > kMaxTraceChars) text.resize(kMaxTraceChars);
    GetLogger().TraceOut(text);
}

std::optional<std::u16string> LoadTraceResource(DWORD id, const platform::Module* module) {
    if (module != nullptr) return module->StringResource(id, kMaxTraceResourceChars);
    // Without a provider or its module base, the address of this static finds the module this code
    // itself is linked into.
    static const int anchor = 0;
    const CServiceProvider* provider = GetSP();
    const void* base = provider != nullptr ? provider->GetModuleBase() : nullptr;
    const platform::Module own = platform::Module::Containing(base != nullptr ? base : &anchor);
    return own.StringResource(id, kMaxTraceResourceChars);
}
