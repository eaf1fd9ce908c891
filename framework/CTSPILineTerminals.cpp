// The line's terminals: their records, their modes (passed on to every address and call), the
// "tapi/terminal" device class and the associated phone.
#include <cstring>
#include <vector>

#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIPhoneConnection.h"
#include "framework/ObjectLockGuard.h"

namespace {

// In the "tapi/terminal" data this value stands for any terminal that is not a phone.
constexpr DWORD kNoPhone = 0xFFFFFFFFu;

}  // namespace

// The returned index is the terminal's position in the list. Addresses are told after the lock is
// released, and then the status change and feature recalculation follow.
std::size_t CTSPILineConnection::AddTerminal(std::u16string name, const LINETERMCAPS& caps,
                                             DWORD modes) {
    std::size_t terminal = 0;
    {
        const ObjectLockGuard guard(this);
        terminal = terminals_.size();
        terminals_.push_back(TerminalInfo{std::move(name), caps, modes});
        terminalCount_.store(terminals_.size());
    }
    for (DWORD id = 0; id < GetAddressCount(); ++id) {
        if (CTSPIAddressInfo* address = GetAddress(id)) {
            address->OnTerminalCountChange(true, terminal, modes);
        }
    }
    OnLineStatusChange(LINEDEVSTATE_TERMINALS, 0, 0);
    RecalcLineFeatures(true);
    return terminal;
}

// Erasing shifts every later terminal down by one. For example, removing 1 of 3 makes the old
// terminal 2 become terminal 1. Addresses are told only the removed index.
bool CTSPILineConnection::RemoveTerminal(std::size_t terminal) {
    {
        const ObjectLockGuard guard(this);
        if (terminal >= terminals_.size()) return false;
        terminals_.erase(terminals_.begin() + static_cast<std::ptrdiff_t>(terminal));
        terminalCount_.store(terminals_.size());
    }
    for (DWORD id = 0; id < GetAddressCount(); ++id) {
        if (CTSPIAddressInfo* address = GetAddress(id)) {
            address->OnTerminalCountChange(false, terminal, 0);
        }
    }
    OnLineStatusChange(LINEDEVSTATE_TERMINALS, 0, 0);
    RecalcLineFeatures(true);
    return true;
}

std::optional<CTSPILineConnection::TerminalInfo> CTSPILineConnection::GetTerminalInfo(
    std::size_t terminal) {
    const ObjectLockGuard guard(this);
    if (terminal >= terminals_.size()) return std::nullopt;
    // A copy is returned, so later changes to the line's record do not reach the caller.
    return terminals_[terminal];
}

void CTSPILineConnection::SetTerminalModes(std::size_t terminal, DWORD modes, bool enable) {
    {
        const ObjectLockGuard guard(this);
        // An index out of range is ignored with no status change, and no address is told.
        if (terminal >= terminals_.size()) return;
        DWORD& current = terminals_[terminal].modes;
        // With enable the modes are added to the terminal's current modes, otherwise they are
        // removed. The other bits stay.
        current = enable ? (current | modes) : (current & ~modes);
    }
    OnLineStatusChange(LINEDEVSTATE_TERMINALS, 0, 0);
    for (DWORD id = 0; id < GetAddressCount(); ++id) {
        if (CTSPIAddressInfo* address = GetAddress(id)) {
            address->SetTerminalModes(terminal, modes, enable);
        }
    }
}

DWORD CTSPILineConnection::GetTerminalModes(std::size_t terminal) {
    const ObjectLockGuard guard(this);
    // An index out of range reads as no modes, 0.
    return terminal < terminals_.size() ? terminals_[terminal].modes : 0;
}

CTSPIPhoneConnection* CTSPILineConnection::GetAssociatedPhone() {
    const std::optional<DEVICECLASSENTRY> entry = FindDeviceClass(u"tapi/phone");
    CTSPIDevice* device = GetDeviceInfo();
    // The first DWORD of the "tapi/phone" class data is taken as the phone's device id. Shorter
    // data gives null.
    if (!entry || device == nullptr || entry->data.size() < sizeof(DWORD)) return nullptr;
    DWORD phoneId = 0;
    std::memcpy(&phoneId, entry->data.data(), sizeof phoneId);
    return device->FindPhoneByDeviceID(phoneId);
}

// Returns false without adding anything when no associated phone is found.
bool CTSPILineConnection::AddDefaultDeviceClasses() {
    const CTSPIPhoneConnection* phone = GetAssociatedPhone();
    if (phone == nullptr) return false;
    const DWORD phoneId = phone->GetDeviceID();
    std::vector<DWORD> values;
    {
        const ObjectLockGuard guard(this);
        for (const TerminalInfo& terminal : terminals_) {
            // One DWORD per terminal, in order: the phone's id for phone terminals, kNoPhone for
            // every other kind.
            values.push_back(terminal.caps.dwTermDev == LINETERMDEV_PHONE ? phoneId : kNoPhone);
        }
    }
    std::vector<BYTE> data(values.size() * sizeof(DWORD));
    if (!data.empty()) std::memcpy(data.data(), values.data(), data.size());
    return AddDeviceClass(u"tapi/terminal", data);
}

CTSPIAddressInfo* CTSPILineConnection::FindAddress(std::u16string_view number) {
    // Lookup by number always ignores case.
    return FindAddressByNumber(number, /*ignoreCase=*/true);
}
