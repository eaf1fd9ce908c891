// The UI-side mirror of the provider's stored data: one device per provider instance, with its
// lines (each with its addresses), phones (each with its buttons and hookswitch devices), agent
// activities and agent groups. The provider reads the same records when it builds its device
// from stored data.
//
// Lifetime: a device owns its lines, phones and agent records; a line owns its addresses, a phone
// its buttons and hookswitch records; a line and a phone of one device may name each other
// (their association), which each side drops when it goes. Thread-compatible: the objects carry
// no locks and are used by one TAPI call at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/TStream.h"
#include "platform/Types.h"

class CTSPUIDevice;
class CServiceProviderUI;

namespace tsplibui {

// The base of the UI-side objects. Each object writes its record to the provider-data stream
// (TStream) with Write and reads it with Read, in the order the provider reads it; a short read
// or write throws schema_error. The base writes and reads nothing.
class _tspuiBaseObject {
public:
    virtual ~_tspuiBaseObject() = default;

    virtual TStream& Write(TStream& stream) const { return stream; }
    virtual TStream& Read(TStream& stream) { return stream; }
};

// The object's Read or Write, with a schema_error swallowed: a damaged stream leaves the object
// partly filled and the caller goes on with the next object. True when no error was swallowed.
bool ReadObjectSafe(TStream& stream, _tspuiBaseObject& object);
bool WriteObjectSafe(TStream& stream, const _tspuiBaseObject& object);

// The version the UI-side records are written with (marker 0x52455603).
inline constexpr BYTE kRecordVersion = 3;

// One button of a phone: three values and a description.
class CPhoneButtonInfo : public _tspuiBaseObject {
public:
    DWORD buttonMode = 0;
    DWORD buttonFunction = 0;
    DWORD lampMode = 0;
    std::u16string description;

    TStream& Write(TStream& stream) const override;
    TStream& Read(TStream& stream) override;
};

// One hookswitch device of a phone: six values and two flags.
class CPhoneHSInfo : public _tspuiBaseObject {
public:
    std::array<DWORD, 6> values{};
    bool firstFlag = false;
    bool secondFlag = false;

    TStream& Write(TStream& stream) const override;
    TStream& Read(TStream& stream) override;
};

}  // namespace tsplibui

// One address of a line: the values with which the provider creates it.
class CTSPUIAddressInfo : public tsplibui::_tspuiBaseObject {
public:
    // A 16-byte block of four values (the address's dial parameters).
    using Block = std::array<DWORD, 4>;

    // Stores the values in the order of the provider's creation call; a null block leaves the
    // stored block as it is.
    virtual void SetAddressInfo(std::u16string dialableAddress, std::u16string name,
                                bool allowIncoming, bool allowOutgoing, DWORD mediaModes,
                                DWORD bearerModes, DWORD minRate, DWORD maxRate,
                                const Block* dialParams, DWORD maxActiveCalls, DWORD maxOnHold,
                                DWORD maxOnHoldPending, DWORD maxConference,
                                DWORD maxTransferConference, DWORD addressTypes);

    std::u16string dialableAddress;
    std::u16string name;
    bool allowIncoming = true;
    bool allowOutgoing = true;
    // Media modes, bearer modes, minimum and maximum rate, then the five call limits (active,
    // on hold, on hold pending, conference, transfer conference).
    std::array<DWORD, 9> parameters{};
    DWORD addressTypes = 1;
    Block dialParams{};

    // Version marker, name, dialable address, the two flags, the nine parameters, the block,
    // the address types; a record without marker, or older than version 3, has no address types.
    TStream& Write(TStream& stream) const override;
    TStream& Read(TStream& stream) override;
};

// One line of a device.
class CTSPUILineConnection : public tsplibui::_tspuiBaseObject {
public:
    explicit CTSPUILineConnection(CTSPUIDevice* device = nullptr) : device_(device) {}
    ~CTSPUILineConnection() override;

    CTSPUIDevice* GetDevice() const { return device_; }
    void SetDevice(CTSPUIDevice* device) { device_ = device; }

    // Associates the phone of this line's device with `phoneId`, so both name each other; the
    // phone associated before is released (its line becomes -1). An id that names no phone of the
    // device leaves the line without one (-1); the id already set changes nothing.
    void SetAssociatedPhone(std::int32_t phoneId);
    // The device's phone this line names, or null.
    class CTSPUIPhoneConnection* GetAssociatedPhone() const;
    std::int32_t AssociatedPhoneId() const { return associatedPhoneId_; }

    // Version marker, permanent id, kind, associated phone id, name, the addresses, the agent
    // proxy flag, the two blocks (read only from version 3 on). Reading makes each address
    // through `makeAddress` (a plain CTSPUIAddressInfo when it is empty).
    TStream& Write(TStream& stream) const override;
    TStream& Read(TStream& stream) override;
    std::function<std::unique_ptr<CTSPUIAddressInfo>()> makeAddress;

    std::int32_t permanentLineId = -1;
    std::u16string name;
    DWORD lineKind = 1;
    bool agentProxy = false;
    std::vector<std::unique_ptr<CTSPUIAddressInfo>> addresses;
    std::array<BYTE, 16> firstBlock{};
    std::array<BYTE, 16> secondBlock{};

private:
    friend class CTSPUIPhoneConnection;

    CTSPUIDevice* device_;
    std::int32_t associatedPhoneId_ = -1;
};

// One phone of a device.
class CTSPUIPhoneConnection : public tsplibui::_tspuiBaseObject {
public:
    explicit CTSPUIPhoneConnection(CTSPUIDevice* device = nullptr) : device_(device) {}
    ~CTSPUIPhoneConnection() override;

    CTSPUIDevice* GetDevice() const { return device_; }
    void SetDevice(CTSPUIDevice* device) { device_ = device; }

    // As CTSPUILineConnection::SetAssociatedPhone, from the phone's side.
    void SetAssociatedLine(std::int32_t lineId);
    CTSPUILineConnection* GetAssociatedLine() const;
    std::int32_t AssociatedLineId() const { return associatedLineId_; }

    // Permanent id, associated line id, name, the display's two values and character (as a
    // DWORD, sign-extended), the buttons, the hookswitch devices, then the second and the first
    // value array, each with its count first (no version marker). Reading keeps the low byte of
    // the character and appends to the arrays.
    TStream& Write(TStream& stream) const override;
    TStream& Read(TStream& stream) override;

    std::int32_t permanentPhoneId = -1;
    std::u16string name;
    DWORD displayColumns = 0;
    DWORD displayRows = 0;
    char displayCharacter = 0;
    std::vector<std::unique_ptr<tsplibui::CPhoneButtonInfo>> buttons;
    std::vector<std::unique_ptr<tsplibui::CPhoneHSInfo>> hookswitches;
    std::vector<DWORD> firstValues;
    std::vector<DWORD> secondValues;

private:
    friend class CTSPUILineConnection;

    CTSPUIDevice* device_;
    std::int32_t associatedLineId_ = -1;
};

// One agent activity and one agent group of a device.
struct UiAgentActivity {
    DWORD id = 0;
    std::u16string name;
};
struct UiAgentGroup {
    std::array<DWORD, 4> id{};
    std::u16string name;
};

// One provider instance.
class CTSPUIDevice : public tsplibui::_tspuiBaseObject {
public:
    CTSPUIDevice() = default;
    ~CTSPUIDevice() override;

    DWORD permanentProviderId = 0;
    std::vector<UiAgentGroup> agentGroups;
    std::vector<UiAgentActivity> agentActivities;

    int GetLineCount() const { return static_cast<int>(lines_.size()); }
    // Null outside the array.
    CTSPUILineConnection* GetLineByIndex(int index) const;
    // The first line or phone with that permanent id, or null.
    CTSPUILineConnection* FindLineByPermanentId(std::int32_t permanentLineId) const;
    CTSPUIPhoneConnection* FindPhoneByPermanentId(std::int32_t permanentPhoneId) const;
    int GetPhoneCount() const { return static_cast<int>(phones_.size()); }
    CTSPUIPhoneConnection* GetPhoneByIndex(int index) const;

    // The device's record: the permanent provider id (read and dropped).
    TStream& Write(TStream& stream) const override;
    TStream& Read(TStream& stream) override;

    // A registry stream over the provider's name and this device's id when the provider key's
    // UseTspUI is not 0; else null.
    virtual std::unique_ptr<TStream> CreateStream(const CServiceProviderUI& app) const;

    // The lines, phones, agent activities and agent groups after the device's record, as many of
    // each as the device's LineCount, PhoneCount, AgentActivityCount and AgentGroupCount say;
    // lines and phones are made through the application's classes. An activity or group that
    // cannot be read whole is dropped.
    void LoadChildren(TStream& stream, const CServiceProviderUI& app);
    // The four counts, then every line, phone, activity and group; a failed activity or group
    // write is swallowed.
    void SaveChildren(TStream& stream, const CServiceProviderUI& app) const;

    // Takes the line or phone into the device.
    CTSPUILineConnection& AddLine(std::unique_ptr<CTSPUILineConnection> line);
    CTSPUIPhoneConnection& AddPhone(std::unique_ptr<CTSPUIPhoneConnection> phone);

private:
    std::vector<std::unique_ptr<CTSPUILineConnection>> lines_;
    std::vector<std::unique_ptr<CTSPUIPhoneConnection>> phones_;
};
