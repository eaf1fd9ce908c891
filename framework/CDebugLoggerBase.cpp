/*
 * A stored level wins; otherwise the provider's DebugLevel is used, or 0 when there is no
 * provider.
 */
#include "framework/CDebugLoggerBase.h"

#include "framework/CServiceProvider.h"

DWORD CDebugLoggerBase::GetTraceLevel() const {
    const DWORD level = level_.load(std::memory_order_relaxed);
    if (level != kFollowRegistry) return level;
    const CServiceProvider* provider = GetSP();
    return provider != nullptr ? provider->ReadDebugLevel() : 0;
}
