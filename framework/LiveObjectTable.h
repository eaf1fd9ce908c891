// The table of framework objects that TAPI may name by handle.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "framework/RefPtr.h"
#include "tapi/TapiTypes.h"

class CMSPDriver;
class CTSPIBaseObject;
class CTSPICallAppearance;
class CTSPIConnection;
class DialogInstance;

// Every line, phone, call, dialog instance and media-service-provider instance that TAPI may
// reach gets a handle value here that is never reused
// in the process (a 64-bit counter starting above every 32-bit value), and TAPI's driver
// handles carry that value. A handle is trusted only when this table holds a live object of an
// accepted kind under it, so null, forged, stale and wrong-kind handles are refused without
// touching memory, and a stale handle never reaches a new object that happens to live at the
// old one's address.
//
// An object is entered when it becomes reachable by handle or device id and removed before its
// memory goes (at its final release, or by whoever deletes it directly). A lookup adds a
// reference under the table's mutex and only while the object's count is above 0, so the
// object found cannot be freed while the caller holds the returned reference.
//
// Thread-safe. The table's mutex is a leaf: nothing else is locked while it is held.
class LiveObjectTable {
public:
    using Handle = std::uint64_t;
    static constexpr Handle kNoHandle = 0;
    static constexpr Handle kFirstHandle = Handle{1} << 32;

    // The kinds of object, as bits so that a lookup can accept several.
    enum class Kind : unsigned {
        kLine = 1u << 0,
        kPhone = 1u << 1,
        kCall = 1u << 2,
        kDialogInstance = 1u << 3,
        kMspDriver = 1u << 4,
    };
    enum class KindMask : unsigned {
        kLine = static_cast<unsigned>(Kind::kLine),
        kPhone = static_cast<unsigned>(Kind::kPhone),
        kCall = static_cast<unsigned>(Kind::kCall),
        kDialogInstance = static_cast<unsigned>(Kind::kDialogInstance),
        kMspDriver = static_cast<unsigned>(Kind::kMspDriver),
        kConnection = kLine | kPhone,
    };
    // Whether a lookup also refuses a line or phone marked removed, or a call marked deleted.
    enum class Lookup { kAnyState, kRefuseRemoved };

    static LiveObjectTable& Instance();

    // Enters the object under a new handle and returns it.
    Handle Add(CTSPIConnection* connection);
    Handle Add(CTSPICallAppearance* call);
    Handle Add(DialogInstance* instance);
    Handle Add(CMSPDriver* driver);
    // Nothing when absent.
    void Remove(const CTSPIBaseObject* object);
    // The object's handle; kNoHandle when it is not in the table.
    Handle HandleOf(const CTSPIBaseObject* object) const;

    // A reference to the live line, phone or call under the handle; empty otherwise.
    RefPtr<CTSPIConnection> FindLine(HDRVLINE handle, Lookup lookup = Lookup::kAnyState) const;
    RefPtr<CTSPIConnection> FindPhone(HDRVPHONE handle, Lookup lookup = Lookup::kAnyState) const;
    RefPtr<CTSPICallAppearance> FindCall(HDRVCALL handle,
                                         Lookup lookup = Lookup::kAnyState) const;
    RefPtr<DialogInstance> FindDialogInstance(HDRVDIALOGINSTANCE handle) const;
    RefPtr<CMSPDriver> FindMspDriver(HDRVMSPLINE handle) const;
    // The same for a connection known by pointer (device-id maps), of either kind.
    RefPtr<CTSPIConnection> FindConnection(const CTSPIConnection* connection) const;

    bool Contains(Handle handle) const;

private:
    struct Entry {
        CTSPIBaseObject* object;
        Kind kind;
    };

    Handle AddLockHeld(CTSPIBaseObject* object, Kind kind);
    // The object under the handle with a reference added, when it is live, of an accepted kind
    // and (on request) not removed; null otherwise.
    [[nodiscard]] CTSPIBaseObject* AcquireLockHeld(Handle handle, KindMask accepted,
                                                   Lookup lookup) const;
    [[nodiscard]] CTSPIBaseObject* Acquire(Handle handle, KindMask accepted, Lookup lookup) const;

    mutable std::mutex mutex_;
    Handle nextHandle_ = kFirstHandle;                              // guarded by mutex_
    std::unordered_map<Handle, Entry> entries_;                     // guarded by mutex_
    std::unordered_map<const CTSPIBaseObject*, Handle> handleOf_;  // guarded by mutex_
};

// The handle TAPI receives for a line or call in the table; null when it is not there.
HDRVLINE ToLineHandle(const CTSPIConnection* line);
HDRVCALL ToCallHandle(const CTSPICallAppearance* call);
HDRVDIALOGINSTANCE ToDialogInstanceHandle(const DialogInstance* instance);
HDRVMSPLINE ToMspLineHandle(const CMSPDriver* driver);
