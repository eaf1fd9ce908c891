/*
 * Keeps two mirror-image maps under one mutex: table value to object and kind, and object to table
 * value. Each change touches both maps while the lock is held. The Add overloads tag each object
 * with its kind and enter it through AddLockHeld, and Remove drops both sides. The Find functions
 * widen a TAPI driver handle to a table value, pass it to Acquire with the kinds they accept, and
 * adopt the reference that AcquireLockHeld added. The To*Handle functions go the other way,
 * turning an object's table value back into a driver handle.
 */
#include "framework/LiveObjectTable.h"

#include "framework/CMSPDriver.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIConnection.h"
#include "framework/DialogInstance.h"

namespace {

// A mask with several bits accepts any of its kinds: kConnection is 3 (kLine|kPhone), so a kPhone
// entry (2) passes because 3 & 2 = 2, while a kCall entry (4) fails because 3 & 4 = 0.
bool Accepts(LiveObjectTable::KindMask accepted, LiveObjectTable::Kind kind) {
    return (static_cast<unsigned>(accepted) & static_cast<unsigned>(kind)) != 0;
}

// Lines and phones share CTSPIConnection, so both are judged by the connection's deleted mark;
// dialog instances and drivers have no mark here and are never refused as removed.
bool IsMarkedRemoved(CTSPIBaseObject* object, LiveObjectTable::Kind kind) {
    switch (kind) {
        case LiveObjectTable::Kind::kLine:
        case LiveObjectTable::Kind::kPhone:
            return static_cast<CTSPIConnection*>(object)->IsDeleted();
        case LiveObjectTable::Kind::kCall:
            return static_cast<CTSPICallAppearance*>(object)->IsDeleted();
        case LiveObjectTable::Kind::kDialogInstance:
        case LiveObjectTable::Kind::kMspDriver:
            return false;
    }
    // A value outside the five kinds counts as removed, so kRefuseRemoved lookups refuse it.
    return true;
}

// Widens a pointer-typed driver handle to a table value; FromHandleValue reverses it, so kNoHandle
// (0) becomes a null driver handle.
template <typename Handle>
LiveObjectTable::Handle HandleValue(Handle handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

template <typename Handle>
Handle FromHandleValue(LiveObjectTable::Handle value) {
    return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(value));
}

}  // namespace

LiveObjectTable& LiveObjectTable::Instance() {
    // The provider object makes the table before it finishes its own construction, so the table
    // is destroyed after the provider and its objects, which leave the table as they go.
    static LiveObjectTable table;
    return table;
}

LiveObjectTable::Handle LiveObjectTable::Add(CTSPIConnection* connection) {
    // The kind is decided before the lock is taken, so IsLine runs outside the table's leaf mutex.
    const Kind kind = connection->IsLine() ? Kind::kLine : Kind::kPhone;
    std::lock_guard lock(mutex_);
    return AddLockHeld(connection, kind);
}

LiveObjectTable::Handle LiveObjectTable::Add(CTSPICallAppearance* call) {
    std::lock_guard lock(mutex_);
    return AddLockHeld(call, Kind::kCall);
}

LiveObjectTable::Handle LiveObjectTable::Add(DialogInstance* instance) {
    std::lock_guard lock(mutex_);
    return AddLockHeld(instance, Kind::kDialogInstance);
}

LiveObjectTable::Handle LiveObjectTable::Add(CMSPDriver* driver) {
    std::lock_guard lock(mutex_);
    return AddLockHeld(driver, Kind::kMspDriver);
}

// Caller holds mutex_. Entering an object a second time erases its old entry: an object entered at
// 2^32 and again at 2^32+1 is no longer found by 2^32.
LiveObjectTable::Handle LiveObjectTable::AddLockHeld(CTSPIBaseObject* object, Kind kind) {
    // An object entered again keeps one handle: the earlier one is forgotten.
    if (const auto known = handleOf_.find(object); known != handleOf_.end()) {
        entries_.erase(known->second);
    }
    // The counter only grows from kFirstHandle, so a value once handed out is not given to a later
    // object.
    const Handle handle = nextHandle_++;
    entries_.emplace(handle, Entry{object, kind});
    handleOf_[object] = handle;
    return handle;
}

void LiveObjectTable::Remove(const CTSPIBaseObject* object) {
    std::lock_guard lock(mutex_);
    const auto found = handleOf_.find(object);
    // An absent object is ignored, so a second Remove of the same object does nothing.
    if (found == handleOf_.end()) return;
    entries_.erase(found->second);
    handleOf_.erase(found);
}

LiveObjectTable::Handle LiveObjectTable::HandleOf(const CTSPIBaseObject* object) const {
    std::lock_guard lock(mutex_);
    const auto found = handleOf_.find(object);
    return found != handleOf_.end() ? found->second : kNoHandle;
}

// Caller holds mutex_. Checks run in order: presence, kind, the optional removed mark, then the
// reference. Because objects leave the table before their memory goes, the entry's object is still
// allocated while the lock is held.
CTSPIBaseObject* LiveObjectTable::AcquireLockHeld(Handle handle, KindMask accepted,
                                                  Lookup lookup) const {
    const auto found = entries_.find(handle);
    if (found == entries_.end()) return nullptr;
    const Entry& entry = found->second;
    if (!Accepts(accepted, entry.kind)) return nullptr;
    if (lookup == Lookup::kRefuseRemoved && IsMarkedRemoved(entry.object, entry.kind)) {
        return nullptr;
    }
    // TryAddRef fails once the count has reached 0, so an object in its final release is refused
    // even though it has not yet left the table.
    return entry.object->TryAddRef() ? entry.object : nullptr;
}

CTSPIBaseObject* LiveObjectTable::Acquire(Handle handle, KindMask accepted, Lookup lookup) const {
    // The null handle is refused without taking the lock.
    if (handle == kNoHandle) return nullptr;
    std::lock_guard lock(mutex_);
    return AcquireLockHeld(handle, accepted, lookup);
}

// Adopt takes over the reference Acquire already added rather than adding another. The static_cast
// holds because the kLine mask only admits entries made by the connection overload of Add.
RefPtr<CTSPIConnection> LiveObjectTable::FindLine(HDRVLINE handle, Lookup lookup) const {
    return RefPtr<CTSPIConnection>::Adopt(
        static_cast<CTSPIConnection*>(Acquire(HandleValue(handle), KindMask::kLine, lookup)));
}

RefPtr<CTSPIConnection> LiveObjectTable::FindPhone(HDRVPHONE handle, Lookup lookup) const {
    return RefPtr<CTSPIConnection>::Adopt(
        static_cast<CTSPIConnection*>(Acquire(HandleValue(handle), KindMask::kPhone, lookup)));
}

RefPtr<CTSPICallAppearance> LiveObjectTable::FindCall(HDRVCALL handle, Lookup lookup) const {
    return RefPtr<CTSPICallAppearance>::Adopt(
        static_cast<CTSPICallAppearance*>(Acquire(HandleValue(handle), KindMask::kCall, lookup)));
}

// Dialog instances and drivers always use kAnyState, since they carry no removed mark.
RefPtr<DialogInstance> LiveObjectTable::FindDialogInstance(HDRVDIALOGINSTANCE handle) const {
    return RefPtr<DialogInstance>::Adopt(static_cast<DialogInstance*>(
        Acquire(HandleValue(handle), KindMask::kDialogInstance, Lookup::kAnyState)));
}

RefPtr<CMSPDriver> LiveObjectTable::FindMspDriver(HDRVMSPLINE handle) const {
    return RefPtr<CMSPDriver>::Adopt(static_cast<CMSPDriver*>(
        Acquire(HandleValue(handle), KindMask::kMspDriver, Lookup::kAnyState)));
}

// The handle is found and the reference added within one lock hold, so the entry cannot be removed
// between the two steps. A null pointer or an object not in the table gives an empty result, and a
// connection marked removed is still returned.
RefPtr<CTSPIConnection> LiveObjectTable::FindConnection(const CTSPIConnection* connection) const {
    if (connection == nullptr) return {};
    std::lock_guard lock(mutex_);
    const auto found = handleOf_.find(connection);
    if (found == handleOf_.end()) return {};
    return RefPtr<CTSPIConnection>::Adopt(static_cast<CTSPIConnection*>(
        AcquireLockHeld(found->second, KindMask::kConnection, Lookup::kAnyState)));
}

// Reports presence only: it checks no kind, adds no reference, and the answer can be out of date
// once the lock is released.
bool LiveObjectTable::Contains(Handle handle) const {
    std::lock_guard lock(mutex_);
    return entries_.contains(handle);
}

// An object not in the table gives kNoHandle, which converts to a null driver handle.
HDRVLINE ToLineHandle(const CTSPIConnection* line) {
    return FromHandleValue<HDRVLINE>(LiveObjectTable::Instance().HandleOf(line));
}

HDRVCALL ToCallHandle(const CTSPICallAppearance* call) {
    return FromHandleValue<HDRVCALL>(LiveObjectTable::Instance().HandleOf(call));
}

HDRVDIALOGINSTANCE ToDialogInstanceHandle(const DialogInstance* instance) {
    return FromHandleValue<HDRVDIALOGINSTANCE>(LiveObjectTable::Instance().HandleOf(instance));
}

HDRVMSPLINE ToMspLineHandle(const CMSPDriver* driver) {
    return FromHandleValue<HDRVMSPLINE>(LiveObjectTable::Instance().HandleOf(driver));
}
