// One dialog instance of a line: a user-interface dialog that TAPI runs for the provider and
// that exchanges data with it.
#pragma once

#include <atomic>

#include "framework/CTSPIBaseObject.h"
#include "tapi/TapiTypes.h"

// What the provider knows of a dialog instance: the line that asked for it, named by the line's
// handle value (so a record outliving its line reaches nothing), and TAPI's handle for it.
// TAPI names the instance by the record's own handle value (LiveObjectTable), never by its
// address, so data for an instance that was freed meanwhile finds nothing.
//
// Lifetime: the line owns the records (one reference each) until the instance is freed or the
// line goes; a lookup by handle adds a reference of the caller's own. The record leaves the
// handle table when its last reference goes.
//
// Thread-safe: the line handle never changes; TAPI's handle is an atomic word, stored once TAPI
// has named it.
class DialogInstance : public CTSPIBaseObject {
public:
    explicit DialogInstance(HDRVLINE line);
    ~DialogInstance() override;

    HDRVLINE GetLineHandle() const { return line_; }
    HTAPIDIALOGINSTANCE GetTapiHandle() const { return tapiHandle_.load(); }
    void SetTapiHandle(HTAPIDIALOGINSTANCE handle) { tapiHandle_.store(handle); }
    // The handle TAPI names the instance by.
    HDRVDIALOGINSTANCE GetHandle() const;

private:
    const HDRVLINE line_;
    std::atomic<HTAPIDIALOGINSTANCE> tapiHandle_{nullptr};
};
