/*
 * Reference counting for long-lived framework objects: AddRef and Release change an atomic count.
 * The Release that takes the count from 1 parks it at kDyingCount and runs FinalRelease. TryAddRef
 * adds a reference only while the count is still positive.
 */
#include "framework/CTSPIBaseObject.h"

CTSPIBaseObject::CTSPIBaseObject(const CTSPIBaseObject& other) : userWord_(other.userWord_) {}

CTSPIBaseObject::~CTSPIBaseObject() = default;

void CTSPIBaseObject::FinalRelease() { delete this; }

LONG CTSPIBaseObject::AddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

LONG CTSPIBaseObject::Release() {
    const LONG before = refCount_.fetch_sub(1, std::memory_order_acq_rel);
    if (before != 1) return before - 1;
    // Parking the count at kDyingCount stops TryAddRef, which needs a positive count, from
    // reviving an object that FinalRelease is destroying.
    refCount_.store(kDyingCount, std::memory_order_release);
    FinalRelease();
    return 0;
}

bool CTSPIBaseObject::TryAddRef() {
    LONG count = refCount_.load(std::memory_order_acquire);
    while (count > 0) {
        if (refCount_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
            return true;
        }
    }
    return false;
}
