#include "framework/LiveObjectTable.h"

#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIConnection.h"

LiveObjectTable& LiveObjectTable::Instance() {
    // The provider object makes the table before it finishes its own construction, so the table
    // is destroyed after the provider and its objects, which leave the table as they go.
    static LiveObjectTable table;
    return table;
}

void LiveObjectTable::Add(CTSPIConnection* connection) {
    const Kind kind = connection->IsLine() ? Kind::kLine : Kind::kPhone;
    std::lock_guard lock(mutex_);
    entries_[static_cast<const void*>(connection)] = Entry{connection, kind};
}

void LiveObjectTable::Add(CTSPICallAppearance* call) {
    std::lock_guard lock(mutex_);
    entries_[static_cast<const void*>(call)] = Entry{call, Kind::kCall};
}

void LiveObjectTable::Remove(const CTSPIBaseObject* object) {
    // Handles are the addresses of the most derived framework classes, which derive from
    // CTSPIBaseObject alone, so the base address is the handle value.
    std::lock_guard lock(mutex_);
    entries_.erase(static_cast<const void*>(object));
}

CTSPIBaseObject* LiveObjectTable::Acquire(const void* address, bool acceptLine, bool acceptPhone,
                                          bool acceptCall) const {
    if (address == nullptr) return nullptr;
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(address);
    if (found == entries_.end()) return nullptr;
    const Entry& entry = found->second;
    const bool kindAccepted = (entry.kind == Kind::kLine && acceptLine) ||
                              (entry.kind == Kind::kPhone && acceptPhone) ||
                              (entry.kind == Kind::kCall && acceptCall);
    if (!kindAccepted || !entry.object->TryAddRef()) return nullptr;
    return entry.object;
}

RefPtr<CTSPIConnection> LiveObjectTable::FindLine(HDRVLINE handle) const {
    return RefPtr<CTSPIConnection>::Adopt(
        static_cast<CTSPIConnection*>(Acquire(handle, true, false, false)));
}

RefPtr<CTSPIConnection> LiveObjectTable::FindPhone(HDRVPHONE handle) const {
    return RefPtr<CTSPIConnection>::Adopt(
        static_cast<CTSPIConnection*>(Acquire(handle, false, true, false)));
}

RefPtr<CTSPICallAppearance> LiveObjectTable::FindCall(HDRVCALL handle) const {
    return RefPtr<CTSPICallAppearance>::Adopt(
        static_cast<CTSPICallAppearance*>(Acquire(handle, false, false, true)));
}

RefPtr<CTSPIConnection> LiveObjectTable::FindConnection(const CTSPIConnection* connection) const {
    return RefPtr<CTSPIConnection>::Adopt(
        static_cast<CTSPIConnection*>(Acquire(connection, true, true, false)));
}

bool LiveObjectTable::Contains(const void* address) const {
    std::lock_guard lock(mutex_);
    return entries_.contains(address);
}

HDRVLINE ToLineHandle(CTSPIConnection* line) { return reinterpret_cast<HDRVLINE>(line); }

HDRVCALL ToCallHandle(CTSPICallAppearance* call) { return reinterpret_cast<HDRVCALL>(call); }
