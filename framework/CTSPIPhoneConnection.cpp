// The phone's set-up, capability builders, open and close, events and immediate setters.
#include "framework/CTSPIPhoneConnection.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/DynamicCreate.h"
#include "framework/PhoneHookSwitch.h"
#include "framework/TStream.h"
#include "framework/Trace.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiMessages.h"
#include "tapi/TapiPhoneConstants.h"
#include "tapi/TapiResults.h"

using namespace phone_hookswitch;

namespace {
// Registers the class with TDynamicCreate under its own name, so a device can create a phone from
// that name.
const TDynamicCreate::TFactory<CTSPIPhoneConnection> phoneFactory("CTSPIPhoneConnection");

// Every PHONESTATE_ from OTHER to RESUME but OWNER and MONITORS, and CAPSCHANGE.
constexpr DWORD kDefaultPhoneStates = 0x4FFFE7;
// A stored record holds this in place of a line's permanent id when the phone has no line;
// InitFromStream then links no "tapi/line" or "tapi/phone" class.
constexpr DWORD kNoAssociatedLine = 0xFFFFFFFFu;
// Passed to AddHookSwitchDevice, it means "use the default": the device's modes for settable or
// monitored modes, and kUnknownPhoneLevel for volume or gain.
constexpr DWORD kAllValues = 0xFFFFFFFFu;
// Stored for ring volume, and for a hookswitch device's volume or gain, when no real level is
// known.
constexpr DWORD kUnknownPhoneLevel = 0xFFFF;

}  // namespace

CTSPIPhoneConnection::CTSPIPhoneConnection() : CTSPIConnection(Kind::kPhone) {}

// Setting the id to 0 takes the phone out of its device's permanent-id map before the object goes.
// A phone whose id is already 0 returns early in SetPermanentPhoneID.
CTSPIPhoneConnection::~CTSPIPhoneConnection() { SetPermanentPhoneID(0); }

// ---- Set-up and identity ------------------------------------------------------------------------

void CTSPIPhoneConnection::InitPhone(CTSPIDevice* device, DWORD deviceId, DWORD phoneIndex) {
    // Init runs first; SetPermanentPhoneID and InitDefaultCaps then reach the device through
    // GetDeviceInfo and GetDeviceID.
    Init(device, deviceId);
    // Example: phoneIndex 2 on a device with provider id 7 gives (3 << 16) | 7 = 0x30007. The +1
    // keeps the high half nonzero, so for indexes below 0xFFFF the id is never 0, which
    // SetPermanentPhoneID treats as no entry.
    SetPermanentPhoneID(((phoneIndex + 1) << 16) | (device->GetProviderID() & 0xFFFFu));
    InitDefaultCaps();
}

void CTSPIPhoneConnection::InitDefaultCaps() {
    // Both exports are checked before the lock is taken. Each ring feature is offered only when
    // its TSPI function exists.
    const bool getRing = Exported("TSPI_phoneGetRing");
    const bool setRing = Exported("TSPI_phoneSetRing");
    {
        const ObjectLockGuard guard(this);
        caps_.dwStringFormat = STRINGFORMAT_UNICODE;
        caps_.dwPhoneStates = kDefaultPhoneStates;
        caps_.dwNumRingModes = 1;
        // This resets caps_'s feature bits, but status_'s bits are only ORed. A builder called
        // before this would lose its bits in caps_ and keep them in status_. InitFromStream calls
        // this before any builder.
        caps_.dwPhoneFeatures = 0;
        status_.dwStatusFlags = PHONESTATUSFLAGS_CONNECTED;
        status_.dwRingMode = 0;
        status_.dwRingVolume = kUnknownPhoneLevel;
        const DWORD ring =
            (getRing ? PHONEFEATURE_GETRING : 0) | (setRing ? PHONEFEATURE_SETRING : 0);
        caps_.dwPhoneFeatures |= ring;
        status_.dwPhoneFeatures |= ring;
    }
    // The phone lists its own device id under "tapi/phone" and the provider id under
    // "tapi/providerid". Without a device, only the first class is added.
    AddDeviceClass(u"tapi/phone", GetDeviceID());
    if (CTSPIDevice* device = GetDeviceInfo()) {
        AddDeviceClass(u"tapi/providerid", device->GetProviderID());
    }
}

void CTSPIPhoneConnection::InitFromStream(CTSPIDevice* device, DWORD deviceId,
                                          TStream& stream) {
    // The reads follow the record's layout. First come the permanent id and the line id, then the
    // name, the display, the buttons, the hookswitch devices, and the upload and download areas.
    // Read, for a derived class, comes last. Each ReadDword takes the next field, so any change in
    // this order misreads every later field.
    Init(device, deviceId);
    InitDefaultCaps();
    SetPermanentPhoneID(stream.ReadDword());
    const DWORD lineId = stream.ReadDword();
    // Only a line id that the device knows links the two: the line gains "tapi/phone" with this
    // phone's id, and the phone gains "tapi/line" with the line's id. GetAssociatedLine reads that
    // class back. An unknown id is skipped without error.
    if (lineId != kNoAssociatedLine && device != nullptr) {
        if (CTSPILineConnection* line = device->FindLineConnectionByPermanentID(lineId)) {
            line->AddDeviceClass(u"tapi/phone", GetDeviceID());
            AddDeviceClass(u"tapi/line", line->GetDeviceID());
        }
    }
    SetName(stream.ReadString());
    const DWORD columns = stream.ReadDword();
    const DWORD rows = stream.ReadDword();
    const DWORD separator = stream.ReadDword();
    // Stored data is outside input: a display no phone has would only allocate its cells.
    if (static_cast<std::uint64_t>(columns) * rows > kMaxStoredDisplayCells) {
        throw schema_error("phone display larger than any phone's");
    }
    // A zero in either dimension leaves the phone without a display, without display features and
    // with the default separator.
    if (columns > 0 && rows > 0) SetupDisplay(columns, rows, static_cast<char16_t>(separator));
    const DWORD buttonCount = stream.ReadDword();
    for (DWORD i = 0; i < buttonCount; ++i) {
        const DWORD mode = stream.ReadDword();
        const DWORD function = stream.ReadDword();
        const DWORD lampModes = stream.ReadDword();
        const std::u16string text = stream.ReadString();
        // A button whose available lamp modes are exactly PHONELAMPMODE_DUMMY starts with lamp
        // mode 0. Any other button starts at PHONELAMPMODE_UNKNOWN until SetLampModeNow changes
        // it.
        AddButton(mode, function, lampModes,
                  lampModes == PHONELAMPMODE_DUMMY ? 0 : PHONELAMPMODE_UNKNOWN, text);
    }
    const DWORD deviceCount = stream.ReadDword();
    for (DWORD i = 0; i < deviceCount; ++i) {
        // Each device takes six DWORDs and two booleans in this order. Any 0xFFFFFFFF among them
        // gets the defaults that AddHookSwitchDevice applies.
        const DWORD hookSwitch = stream.ReadDword();
        const DWORD modes = stream.ReadDword();
        const DWORD volume = stream.ReadDword();
        const DWORD gain = stream.ReadDword();
        const DWORD settable = stream.ReadDword();
        const DWORD monitored = stream.ReadDword();
        const bool volumeSettable = stream.ReadBool();
        const bool gainSettable = stream.ReadBool();
        AddHookSwitchDevice(hookSwitch, modes, volume, gain, settable, monitored, volumeSettable,
                            gainSettable);
    }
    const DWORD uploadCount = stream.ReadDword();
    // Each stored size becomes one area. An area's data id is its position, counted from 0 in the
    // order read.
    for (DWORD i = 0; i < uploadCount; ++i) AddUploadArea(stream.ReadDword());
    const DWORD downloadCount = stream.ReadDword();
    for (DWORD i = 0; i < downloadCount; ++i) AddDownloadArea(stream.ReadDword());
    Read(stream);
}

// The base record ends before this. A derived class's override reads its own fields from where the
// base stopped.
void CTSPIPhoneConnection::Read(TStream& /*stream*/) {}

void CTSPIPhoneConnection::SetPermanentPhoneID(DWORD permanentId) {
    // exchange stores the new id and returns the old one in one atomic step. The device map is
    // then moved from exactly that previous id.
    const DWORD previous = permanentId_.exchange(permanentId);
    // Nothing was mapped and nothing is to be mapped. This is the destructor's case when the id
    // was never set or was already cleared.
    if (previous == 0 && permanentId == 0) return;  // the device already let go of the entry
    if (CTSPIDevice* device = GetDeviceInfo()) {
        device->MapPermanentPhoneID(previous, permanentId, this);
    }
    const ObjectLockGuard guard(this);
    // The caps_ copy changes after the map, under the phone lock, so GatherCapabilities reports
    // the new id.
    caps_.dwPermanentPhoneID = permanentId;
}

CTSPILineConnection* CTSPIPhoneConnection::GetAssociatedLine() {
    // The class data's first DWORD is the line's device id, as InitFromStream stores it. No class,
    // data shorter than a DWORD, or no device each give null. memcpy reads the id without assuming
    // the bytes are aligned.
    const std::optional<DEVICECLASSENTRY> entry = FindDeviceClass(u"tapi/line");
    CTSPIDevice* device = GetDeviceInfo();
    if (!entry || entry->data.size() < sizeof(DWORD) || device == nullptr) return nullptr;
    DWORD lineId = 0;
    std::memcpy(&lineId, entry->data.data(), sizeof lineId);
    return device->FindLineByDeviceID(lineId);
}

// ---- Capability builders ----------------------------------------------------------------------

void CTSPIPhoneConnection::SetupDisplay(DWORD columns, DWORD rows, char16_t separator) {
    // Exports are checked before the lock. The display features depend on them alone, not on the
    // size.
    const bool get = Exported("TSPI_phoneGetDisplay");
    const bool set = Exported("TSPI_phoneSetDisplay");
    const ObjectLockGuard guard(this);
    display_.separator = separator;
    // With a zero dimension, the cells, size and cursor stay as they were. caps_ still records the
    // rows and columns given, and the features are still added.
    if (columns >= 1 && rows >= 1) {
        display_.columns = columns;
        display_.rows = rows;
        display_.cursor = 0;
        // Every cell starts as a space. Example: 20 columns by 2 rows gives 40 cells with the
        // cursor on cell 0.
        display_.cells.assign(static_cast<std::size_t>(columns) * rows, u' ');
    }
    caps_.dwDisplayNumRows = rows;
    caps_.dwDisplayNumColumns = columns;
    const DWORD features =
        (get ? PHONEFEATURE_GETDISPLAY : 0) | (set ? PHONEFEATURE_SETDISPLAY : 0);
    caps_.dwPhoneFeatures |= features;
    status_.dwPhoneFeatures |= features;
}

void CTSPIPhoneConnection::AddButton(DWORD mode, DWORD function, DWORD availableLampModes,
                                     DWORD lampMode, std::u16string_view text) {
    DWORD features = 0;
    if (Exported("TSPI_phoneGetButtonInfo")) features |= PHONEFEATURE_GETBUTTONINFO;
    if (Exported("TSPI_phoneGetLamp")) features |= PHONEFEATURE_GETLAMP;
    if (Exported("TSPI_phoneSetButtonInfo")) features |= PHONEFEATURE_SETBUTTONINFO;
    if (Exported("TSPI_phoneSetLamp")) features |= PHONEFEATURE_SETLAMP;
    const ObjectLockGuard guard(this);
    // The PhoneButton fields are in this order: mode, function, lampMode, availableLampModes,
    // state (0), text. lampMode comes before availableLampModes here, the reverse of the
    // parameters. A button's position in buttons_ is the index the getters and setters use.
    buttons_.push_back({mode, function, lampMode, availableLampModes, 0, std::u16string(text)});
    // This follows the vector's size, so it counts every button added so far.
    caps_.dwNumButtonLamps = static_cast<DWORD>(buttons_.size());
    caps_.dwPhoneFeatures |= features;
    status_.dwPhoneFeatures |= features;
}

void CTSPIPhoneConnection::AddHookSwitchDevice(DWORD device, DWORD modes, DWORD volume, DWORD gain,
                                               DWORD settableModes, DWORD monitoredModes,
                                               bool volumeSettable, bool gainSettable) {
    // An index outside kDevices ignores the call entirely.
    const std::size_t i = DeviceIndex(device);
    if (i >= kDevices.size()) return;
    // Example: modes ONHOOK|MICSPEAKER with settableModes 0xFFFFFFFF makes both modes settable.
    if (settableModes == kAllValues) settableModes = modes;
    if (monitoredModes == kAllValues) monitoredModes = modes;
    if (volume == kAllValues) volume = kUnknownPhoneLevel;
    if (gain == kAllValues) gain = kUnknownPhoneLevel;
    DWORD features = 0;
    if (Exported("TSPI_phoneGetHookSwitch")) features |= kGetHookSwitch[i];
    // Setting is offered only when some mode is settable; with settableModes 0, only the getter
    // bit appears.
    if (Exported("TSPI_phoneSetHookSwitch") && settableModes != 0) features |= kSetHookSwitch[i];
    // The volume and gain getters, and not only the setters, depend on the settable flag.
    if (volumeSettable) {
        if (Exported("TSPI_phoneGetVolume")) features |= kGetVolume[i];
        if (Exported("TSPI_phoneSetVolume")) features |= kSetVolume[i];
    }
    if (gainSettable) {
        if (Exported("TSPI_phoneGetGain")) features |= kGetGain[i];
        if (Exported("TSPI_phoneSetGain")) features |= kSetGain[i];
    }
    const ObjectLockGuard guard(this);
    // The device bit is ORed in. Adding the same device twice keeps one bit and overwrites its
    // fields.
    caps_.dwHookSwitchDevs |= device;
    // The member-pointer tables pick the handset, speaker or headset field for index i, so one
    // body serves all three devices. The hookswitch mode stays unknown until SetHookSwitchNow.
    caps_.*kModes[i] = modes;
    caps_.*kSettableModes[i] = settableModes;
    caps_.*kMonitoredModes[i] = monitoredModes;
    status_.*kHookSwitchMode[i] = PHONEHOOKSWITCHMODE_UNKNOWN;
    status_.*kVolume[i] = volume;
    status_.*kGain[i] = gain;
    if (volumeSettable) caps_.dwVolumeFlags |= device;
    if (gainSettable) caps_.dwGainFlags |= device;
    caps_.dwPhoneFeatures |= features;
    status_.dwPhoneFeatures |= features;
}

void CTSPIPhoneConnection::AddDownloadArea(DWORD size) {
    const ObjectLockGuard guard(this);
    // The data id of an area is its position in this vector. Unlike the other builders, this
    // offers PHONEFEATURE_GETDATA whatever the module exports.
    downloadAreas_.push_back(size);
    caps_.dwNumGetData = static_cast<DWORD>(downloadAreas_.size());
    caps_.dwPhoneFeatures |= PHONEFEATURE_GETDATA;
    status_.dwPhoneFeatures |= PHONEFEATURE_GETDATA;
}

void CTSPIPhoneConnection::AddUploadArea(DWORD size) {
    const ObjectLockGuard guard(this);
    // The upload counterpart of AddDownloadArea: the position is the phoneSetData id, and
    // PHONEFEATURE_SETDATA is set unconditionally.
    uploadAreas_.push_back(size);
    caps_.dwNumSetData = static_cast<DWORD>(uploadAreas_.size());
    caps_.dwPhoneFeatures |= PHONEFEATURE_SETDATA;
    status_.dwPhoneFeatures |= PHONEFEATURE_SETDATA;
}

// Callers get a snapshot and can read it without the lock.
PHONECAPS CTSPIPhoneConnection::GetPhoneCaps() { return CopyUnderLock(caps_); }

PHONESTATUS CTSPIPhoneConnection::GetPhoneStatus() { return CopyUnderLock(status_); }

std::optional<PhoneButton> CTSPIPhoneConnection::GetButtonInfo(std::size_t index) {
    const ObjectLockGuard guard(this);
    // GatherButtonInfo and GetLamp turn an out-of-range index into PHONEERR_INVALBUTTONLAMPID.
    if (index >= buttons_.size()) return std::nullopt;
    return buttons_[index];
}

std::size_t CTSPIPhoneConnection::GetButtonCount() {
    const ObjectLockGuard guard(this);
    return buttons_.size();
}

std::u16string CTSPIPhoneConnection::GetDisplayText() {
    const ObjectLockGuard guard(this);
    return display_.Text();
}

// ---- The display ---------------------------------------------------------------------------------

void PhoneDisplay::Reset() {
    // Size and separator stay; only the content and the cursor reset. On a display never set up,
    // this changes nothing.
    std::fill(cells.begin(), cells.end(), u' ');
    cursor = 0;
}

bool PhoneDisplay::MoveCursor(DWORD row, DWORD column) {
    // The empty check catches a display never set up. Example: row 1, column 3 on 20 columns puts
    // the cursor on cell 23.
    if (row >= rows || column >= columns || cells.empty()) return false;
    cursor = row * columns + column;
    return true;
}

void PhoneDisplay::Write(std::u16string_view text) {
    // A character written into a row's last cell already took the cursor to the next row; a
    // separator right after it stays there instead of skipping a row.
    bool wrapped = false;
    for (const char16_t c : text) {
        // Because cells is empty without a display, this test also returns before the division by
        // columns below can see 0.
        if (c == u'\0' || cursor >= cells.size()) return;
        if (c == separator) {
            // Example on 20 columns: a separator at cursor 23 moves it to (23 / 20 + 1) * 20 = 40.
            // After a character fills cell 39, the cursor is already 40, and a following separator
            // leaves it there.
            if (!wrapped) cursor = (cursor / columns + 1) * columns;
            wrapped = false;
            continue;
        }
        cells[cursor++] = c;
        // This is true only right after the last cell of a row is filled.
        wrapped = cursor % columns == 0;
    }
}

void CTSPIPhoneConnection::ResetDisplay() {
    const ObjectLockGuard guard(this);
    display_.Reset();
}

bool CTSPIPhoneConnection::WriteDisplay(DWORD row, DWORD column, std::u16string_view text) {
    const ObjectLockGuard guard(this);
    // If the position is outside the display, nothing is written and the cursor stays.
    if (!display_.MoveCursor(row, column)) return false;
    display_.Write(text);
    return true;
}

void CTSPIPhoneConnection::WriteDisplayAtCursor(std::u16string_view text) {
    const ObjectLockGuard guard(this);
    display_.Write(text);
}

bool CTSPIPhoneConnection::SetDisplayCursor(DWORD row, DWORD column) {
    const ObjectLockGuard guard(this);
    return display_.MoveCursor(row, column);
}

// The value can equal the cell count after the last cell is written.
DWORD CTSPIPhoneConnection::GetDisplayCursor() {
    const ObjectLockGuard guard(this);
    return display_.cursor;
}

// ---- Open and close -----------------------------------------------------------------------------

LONG CTSPIPhoneConnection::Open(HTAPIPHONE htPhone, PHONEEVENT callback, DWORD tspiVersion) {
    {
        const ObjectLockGuard guard(this);
        // The check and the store happen under one lock. Of two concurrent Opens, only one finds
        // the handle null; the other gets PHONEERR_ALLOCATED.
        if (htPhone_.load() != nullptr) return PHONEERR_ALLOCATED;
        htPhone_.store(htPhone);
        callback_.store(callback);
        SetNegotiatedVersion(tspiVersion);
    }
    TraceGeneral(u"Opening phone 0x%lX, TAPI handle=0x%lX, SP handle=0x%lX\n", GetDeviceID(),
                 static_cast<const void*>(htPhone), static_cast<const void*>(this));
    // OpenDevice runs outside the lock. On refusal, the handle and callback are cleared so IsOpen
    // is false again, but the version set above is not reset here.
    if (!OpenDevice()) {
        const ObjectLockGuard guard(this);
        htPhone_.store(nullptr);
        callback_.store(nullptr);
        return PHONEERR_RESOURCEUNAVAIL;
    }
    return 0;
}

LONG CTSPIPhoneConnection::Close() {
    // A second Close finds no handle and returns PHONEERR_OPERATIONFAILED.
    if (!IsOpen()) return PHONEERR_OPERATIONFAILED;
    TraceGeneral(u"Closing phone 0x%lX, TAPI handle=0x%lX, SP handle=0x%lX\n", GetDeviceID(),
                 static_cast<const void*>(htPhone_.load()), static_cast<const void*>(this));
    // Queued requests complete while the handle and callback are still set.
    CompleteAllRequestsOnClose();
    {
        const ObjectLockGuard guard(this);
        callback_.store(nullptr);
        htPhone_.store(nullptr);
        // With the masks cleared, a reopened phone sends no state or button events until
        // SetStatusMessages. The version falls back to the provider's version, or 0 without a
        // provider.
        phoneStateMask_.store(0);
        buttonModeMask_.store(0);
        buttonStateMask_.store(0);
        const CServiceProvider* provider = GetSP();
        SetNegotiatedVersion(provider != nullptr ? provider->GetProviderVersion() : 0);
    }
    // A phone pending removal is marked removed before CloseDevice.
    if ((GetFlags() & kRemovePending) != 0) SetFlags(kRemoved);
    CloseDevice();
    return 0;
}

// ---- Status and events --------------------------------------------------------------------------

LONG CTSPIPhoneConnection::SetStatusMessages(DWORD phoneStates, DWORD buttonModes,
                                             DWORD buttonStates) {
    // Button modes without states are refused. Button modes of 0 leave both button masks
    // unchanged, while the phone-state mask is always replaced. Example: (PHONESTATE_LAMP, 0, 0)
    // changes only that mask.
    if (buttonModes != 0 && buttonStates == 0) return PHONEERR_INVALBUTTONSTATE;
    if (buttonModes != 0) {
        buttonModeMask_.store(buttonModes);
        buttonStateMask_.store(buttonStates);
    }
    phoneStateMask_.store(phoneStates);
    return 0;
}

void CTSPIPhoneConnection::SendPhoneEvent(DWORD message, DWORD_PTR param1, DWORD_PTR param2,
                                          DWORD_PTR param3) {
    // The callback is loaded once and then called, so a Close that clears it after the check
    // cannot turn this call into a call through null.
    const PHONEEVENT callback = callback_.load();
    if (callback == nullptr) return;
    callback(htPhone_.load(), message, param1, param2, param3);
}

void CTSPIPhoneConnection::OnPhoneStatusChange(DWORD state, DWORD param) {
    if (callback_.load() == nullptr) return;
    // PHONESTATE_REINIT goes out whatever the mask is. Every other state needs its bit, so nothing
    // else is sent while the mask is 0.
    if ((state & phoneStateMask_.load()) == 0 && state != PHONESTATE_REINIT) return;
    SendPhoneEvent(PHONE_STATE, state, param, 0);
}

void CTSPIPhoneConnection::OnPhoneCapabilitiesChanged() {
    // Capability changes pass through the same mask as other states.
    OnPhoneStatusChange(PHONESTATE_CAPSCHANGE, 0);
}

void CTSPIPhoneConnection::OnButtonStateChange(DWORD buttonId, DWORD mode, DWORD state) {
    // Both masks must match. They start at 0 and Close clears them, so no PHONE_BUTTON goes out
    // before SetStatusMessages names button modes.
    if ((mode & buttonModeMask_.load()) == 0 || (state & buttonStateMask_.load()) == 0) return;
    SendPhoneEvent(PHONE_BUTTON, buttonId, mode, state);
}

// The base phone has no dialog data and accepts any call.
LONG CTSPIPhoneConnection::GenericDialogData(void* /*params*/, DWORD /*size*/) { return 0; }

// ---- Immediate setters --------------------------------------------------------------------------

void CTSPIPhoneConnection::SetDeviceValueNow(DWORD devices,
                                             DWORD PHONESTATUS::*const (&fieldByDevice)[3],
                                             const DWORD (&stateByDevice)[3], DWORD value,
                                             bool reportValue) {
    // The lock covers only the store; the event goes out without it. Each device named gets its
    // own PHONE_STATE. Example: handset|speaker stores two fields and sends two events.
    for (std::size_t i = 0; i < kDevices.size(); ++i) {
        if ((devices & kDevices[i]) == 0) continue;
        {
            const ObjectLockGuard guard(this);
            status_.*fieldByDevice[i] = value;
        }
        OnPhoneStatusChange(stateByDevice[i], reportValue ? value : 0);
    }
}

void CTSPIPhoneConnection::SetHookSwitchNow(DWORD hookSwitchDevices, DWORD mode) {
    // Hookswitch changes report the mode as the event's parameter, while volume and gain report 0.
    SetDeviceValueNow(hookSwitchDevices, kHookSwitchMode, kHookSwitchStates, mode, true);
}

void CTSPIPhoneConnection::SetVolumeNow(DWORD hookSwitchDevices, DWORD volume) {
    SetDeviceValueNow(hookSwitchDevices, kVolume, kVolumeStates, volume, false);
}

void CTSPIPhoneConnection::SetGainNow(DWORD hookSwitchDevices, DWORD gain) {
    SetDeviceValueNow(hookSwitchDevices, kGain, kGainStates, gain, false);
}

void CTSPIPhoneConnection::SetRingModeNow(DWORD ringMode) {
    {
        const ObjectLockGuard guard(this);
        status_.dwRingMode = ringMode;
    }
    // The ring mode goes out as the parameter; ring volume changes report 0.
    OnPhoneStatusChange(PHONESTATE_RINGMODE, ringMode);
}

void CTSPIPhoneConnection::SetRingVolumeNow(DWORD volume) {
    {
        const ObjectLockGuard guard(this);
        status_.dwRingVolume = volume;
    }
    OnPhoneStatusChange(PHONESTATE_RINGVOLUME, 0);
}

void CTSPIPhoneConnection::SetButtonInfoNow(DWORD index, DWORD function, DWORD mode,
                                            std::u16string_view text) {
    // Button information changes send no event, and an out-of-range index is ignored.
    const ObjectLockGuard guard(this);
    if (index >= buttons_.size()) return;
    buttons_[index].function = function;
    buttons_[index].mode = mode;
    buttons_[index].text = std::u16string(text);
}

void CTSPIPhoneConnection::SetLampModeNow(DWORD index, DWORD lampMode) {
    {
        const ObjectLockGuard guard(this);
        if (index >= buttons_.size()) return;
        buttons_[index].lampMode = lampMode;
    }
    // The event carries the button index and is sent after the lock is released. An out-of-range
    // index returns above without an event.
    OnPhoneStatusChange(PHONESTATE_LAMP, index);
}
