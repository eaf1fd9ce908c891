/*
 * Keeps each dialog instance in the live-object table from construction until destruction; its
 * handle comes from that table.
 */
#include "framework/DialogInstance.h"

#include "framework/LiveObjectTable.h"

DialogInstance::DialogInstance(HDRVLINE line) : line_(line) {
    LiveObjectTable::Instance().Add(this);
}

DialogInstance::~DialogInstance() { LiveObjectTable::Instance().Remove(this); }

HDRVDIALOGINSTANCE DialogInstance::GetHandle() const {
    return ToDialogInstanceHandle(this);
}
