/*
 * Keeps the process-wide list of running provider instances and routes dialog data to the first
 * one whose permanent id or device ranges own the object. A shared mutex lets routed calls run
 * side by side, while Add and Remove take it exclusively.
 */
#include "tapi/running/RunningProviders.h"

#include <algorithm>
#include <mutex>

#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"

namespace tapi {
namespace {

bool InRange(DWORD_PTR id, DWORD base, DWORD count) {
    // The subtraction happens only after id >= base, so it cannot wrap. With base 10 and count 3,
    // ids 10, 11 and 12 are owned; for 13, 3 < 3 is false.
    return id >= base && id - base < count;
}

bool Owns(const RunningProvider& provider, DWORD_PTR objectId, DWORD objectType) {
    switch (objectType) {
        case TUISPIDLL_OBJECT_PROVIDERID:
            return objectId == provider.permanentId;
        case TUISPIDLL_OBJECT_LINEID:
            return InRange(objectId, provider.lineIdBase, provider.lineCount);
        case TUISPIDLL_OBJECT_PHONEID:
            return InRange(objectId, provider.phoneIdBase, provider.phoneCount);
        default:
            return false;  // dialog instances are not tracked here
    }
}

}  // namespace

RunningProviders& RunningProviders::Instance() {
    // Heap-allocated and never deleted, so the registry stays usable while other static objects
    // are destroyed at exit.
    static RunningProviders* instance = new RunningProviders();  // never destroyed
    return *instance;
}

void RunningProviders::Add(const RunningProvider& provider) {
    const std::unique_lock lock(mutex_);
    // A replaced entry moves to the end of the list.
    std::erase_if(providers_, [&](const RunningProvider& p) {
        return p.permanentId == provider.permanentId;
    });
    providers_.push_back(provider);
}

void RunningProviders::Remove(DWORD permanentId) {
    const std::unique_lock lock(mutex_);
    std::erase_if(providers_,
                  [permanentId](const RunningProvider& p) { return p.permanentId == permanentId; });
}

LONG RunningProviders::RouteDialogData(DWORD_PTR objectId, DWORD objectType, LPVOID params,
                                       DWORD size) {
    // The lock is held through the provider call, so Remove's exclusive lock waits for it. When
    // ranges overlap, the earliest-entered owner wins.
    const std::shared_lock lock(mutex_);
    const auto found = std::ranges::find_if(providers_, [&](const RunningProvider& p) {
        return Owns(p, objectId, objectType);
    });
    if (found == providers_.end() || found->genericDialogData == nullptr) {
        return LINEERR_OPERATIONFAILED;
    }
    return found->genericDialogData(objectId, objectType, params, size);
}

}  // namespace tapi
