#include "framework/Trace.h"

#include "framework/CDebugBasic.h"

CDebugLoggerBase& GetLogger() {
    static CDebugBasic logger;
    return logger;
}

void TraceText(std::u16string text) {
    if (text.size() > kMaxTraceChars) text.resize(kMaxTraceChars);
    GetLogger().TraceOut(text);
}
