// Forwarding instructions read from TAPI's LINEFORWARDLIST.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "framework/CallParamsCopy.h"
#include "framework/DialableAddress.h"
#include "framework/RefPtr.h"
#include "platform/Types.h"
#include "tapi/TapiTypes.h"

struct LINEFORWARDLIST;

// One forwarding instruction. Reference-counted: made with one reference (Make); the last
// Release frees it. Thread-safe count; the fields are set by the reader before the entry is
// shared and only read afterwards.
class FORWARDENTRY {
public:
    static RefPtr<FORWARDENTRY> Make() { return RefPtr<FORWARDENTRY>::Adopt(new FORWARDENTRY); }

    void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    DWORD dwForwardMode = 0;  // LINEFORWARDMODE_*
    DWORD dwDestCountry = 0;  // destination country code
    DWORD dwSize = 0;
    DialAddressList callerAddresses;
    DialAddressList destAddresses;

private:
    FORWARDENTRY() = default;
    ~FORWARDENTRY() = default;

    std::atomic<LONG> refCount_{1};
};

using ForwardEntryList = std::vector<RefPtr<FORWARDENTRY>>;

// Parses one address text of a forward list (the provider's CheckDialableNumber).
using DialableParser = std::function<LONG(const std::u16string& text, DialAddressList& out)>;

// Reads every LINEFORWARD of `list` into `entries` (emptied first); a null list or one of no
// entries gives none. The entries must lie inside dwTotalSize (LINEERR_STRUCTURETOOSMALL
// otherwise); a caller or destination address with a size and an offset must lie inside it and
// end with a NUL there (LINEERR_INVALPARAM otherwise) and is parsed with `parse`, whose error
// is returned. On error `entries` is left empty.
[[nodiscard]] LONG ReadForwardList(const LINEFORWARDLIST* list, const DialableParser& parse,
                                   ForwardEntryList& entries);

// The line as forwarding sees it: the framework's line gives its call-parameter defaults and
// takes the finished forwarding request over.
class ForwardTarget {
public:
    virtual ~ForwardTarget() = default;

    // Fills the zero fields of a copy of the caller's call parameters with the line's defaults
    // and checks them; 0 or a TAPI error.
    [[nodiscard]] virtual LONG ApplyCallParamDefaults(LINECALLPARAMS& params) = 0;
    // Queues the forwarding. The request id when queued (or 0 when done at once), else an
    // error; on an error the line keeps nothing.
    virtual LONG Forward(DRV_REQUESTID requestId, ForwardEntryList entries, DWORD ringCount,
                         HTAPICALL consultCall, HDRVCALL* driverConsultCall,
                         CallParamsCopy callParams) = 0;
};
