// The table of framework objects that TAPI may name by handle.
#pragma once

#include <mutex>
#include <unordered_map>

#include "framework/RefPtr.h"
#include "tapi/TapiTypes.h"

class CTSPIBaseObject;
class CTSPICallAppearance;
class CTSPIConnection;

// TAPI's driver handles are the objects' addresses. A handle is trusted only when this table
// holds a live object of the right kind at that address, so null, forged, stale and
// wrong-kind handles are refused without touching memory they point to.
//
// An object is entered when it becomes reachable by handle or device id and removed before its
// memory goes (at its final release, or by whoever deletes it directly). A lookup adds a
// reference under the table's mutex and only while the object's count is above 0, so the
// object found cannot be freed while the caller holds the returned reference.
//
// Thread-safe. The table's mutex is a leaf: nothing else is locked while it is held.
class LiveObjectTable {
public:
    enum class Kind { kLine, kPhone, kCall };

    static LiveObjectTable& Instance();

    void Add(CTSPIConnection* connection);
    void Add(CTSPICallAppearance* call);
    // Nothing when absent.
    void Remove(const CTSPIBaseObject* object);

    // A reference to the live line, phone or call at the handle's address; empty otherwise.
    RefPtr<CTSPIConnection> FindLine(HDRVLINE handle) const;
    RefPtr<CTSPIConnection> FindPhone(HDRVPHONE handle) const;
    RefPtr<CTSPICallAppearance> FindCall(HDRVCALL handle) const;
    // The same for a connection known by pointer (device-id maps), of either kind.
    RefPtr<CTSPIConnection> FindConnection(const CTSPIConnection* connection) const;

    bool Contains(const void* address) const;

private:
    struct Entry {
        CTSPIBaseObject* object;
        Kind kind;
    };

    // The object at the address with a reference added, when it is live and of one of the
    // kinds accepted; null otherwise.
    CTSPIBaseObject* Acquire(const void* address, bool acceptLine, bool acceptPhone,
                             bool acceptCall) const;

    mutable std::mutex mutex_;
    std::unordered_map<const void*, Entry> entries_;  // keyed by the handle value
};

// The handle TAPI receives for an object, and back.
HDRVLINE ToLineHandle(CTSPIConnection* line);
HDRVCALL ToCallHandle(CTSPICallAppearance* call);
