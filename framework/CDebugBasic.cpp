/*
 * Forwards trace lines to the provider object; a line is dropped when there is none.
 */
#include "framework/CDebugBasic.h"

#include "framework/CServiceProvider.h"

void CDebugBasic::TraceOut(std::u16string_view text) {
    if (CServiceProvider* provider = GetSP()) provider->TraceOut(text);
}
