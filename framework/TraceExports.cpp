// The trace exports: read and set the trace level, and push finished text into the trace sink.
#include <string>

#include "framework/Trace.h"
#include "tapi/Tspi.h"

extern "C" {

DWORD GetTraceLevel(void) {
    try {
        return GetLogger().GetTraceLevel();
    } catch (...) {
        return 0;
    }
}

void SetTraceLevel(DWORD dwLevel) { GetLogger().SetTraceLevel(dwLevel); }

void TraceOutW(LPCWSTR lpszText) {
    if (lpszText == nullptr) return;
    try {
        GetLogger().TraceOut(std::u16string_view(lpszText));  // no level check
    } catch (...) {
    }
}

}  // extern "C"
