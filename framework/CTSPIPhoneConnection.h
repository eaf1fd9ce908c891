// A TAPI phone device as the framework knows it.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/CTSPIConnection.h"
#include "framework/ObjectLockGuard.h"
#include "tapi/TapiStructs.h"
#include "tapi/TapiTypes.h"

class CTSPILineConnection;
class TStream;

// One button (and its lamp) of a phone.
struct PhoneButton {
    DWORD mode = 0;      // PHONEBUTTONMODE_
    DWORD function = 0;  // PHONEBUTTONFUNCTION_
    DWORD lampMode = 0;  // the current PHONELAMPMODE_
    DWORD availableLampModes = 0;
    DWORD state = 0;  // PHONEBUTTONSTATE_
    std::u16string text;
};

// The phone's display: columns x rows characters, blank when made. Thread-compatible: the
// phone guards it with its own lock.
struct PhoneDisplay {
    DWORD columns = 0;
    DWORD rows = 0;
    DWORD cursor = 0;  // the cell the next character goes to, counted row by row
    char16_t separator = 10;
    std::u16string cells;  // columns * rows characters; empty until set up

    // The whole display as one text (without its NUL).
    const std::u16string& Text() const { return cells; }
    // Blanks every cell and puts the cursor on the first.
    void Reset();
    // Moves the cursor to (row, column); false, and the cursor stays, outside the display.
    bool MoveCursor(DWORD row, DWORD column);
    // Writes `text` from the cursor on, up to a NUL: the separator character goes on at the
    // start of the next row, and what would pass the last cell is dropped. The cursor ends after
    // the last character written.
    void Write(std::u16string_view text);
};

// A phone of a device: a handset with a display, buttons and lamps, hookswitch devices with
// volume and gain, a ringer and data areas, with its live PHONECAPS and PHONESTATUS (copied out
// for TAPI by version), its open state, its requests (queued on its own queue) and its
// PHONE_STATE and PHONE_BUTTON events. Capabilities that depend on a TSPI phone function are
// offered only when the provider module exports that function; the data areas are offered
// whatever it exports.
//
// Lifetime: made by class name by the device's Init, which holds one reference until the
// device goes. When it goes, the phone leaves the provider's phone map (CTSPIConnection) and
// its device's permanent-id map.
//
// Thread-safe: TAPI's threads (gathers, requests, open and close), the threads that complete
// requests and a derived class's own threads meet here. The phone's own lock guards the live
// structures, the buttons, the display and the data areas; events go out without it. The
// permanent id, the TAPI handle, the callback and the three status-message masks are atomic
// words.
class CTSPIPhoneConnection : public CTSPIConnection {
public:
    // The PHONECAPS fixed sizes: TAPI 2.2 and later, 2.0 and 2.1, before 2.0; PHONESTATUS.
    static constexpr DWORD kPhoneCapsSize = sizeof(PHONECAPS);
    static constexpr DWORD kPhoneCapsSize2_0 = offsetof(PHONECAPS, PermanentPhoneGuid);
    static constexpr DWORD kPhoneCapsSize1_x = offsetof(PHONECAPS, dwDeviceClassesSize);
    static constexpr DWORD kPhoneStatusSize = sizeof(PHONESTATUS);
    static constexpr DWORD kPhoneStatusSize1_x = offsetof(PHONESTATUS, dwPhoneFeatures);
    static constexpr DWORD kButtonInfoSize = sizeof(PHONEBUTTONINFO);
    // The longest phoneGetData waits for its request; past it the request fails.
    static constexpr DWORD kGetPhoneDataTimeoutMs = 30000;

    CTSPIPhoneConnection();
    ~CTSPIPhoneConnection() override;

    // ---- Set-up and identity ----------------------------------------------------------------
    // Joins the device under `deviceId` without provider data: the permanent phone id becomes
    // ((phoneIndex + 1) << 16) | (the device's provider id & 0xFFFF), then the defaults.
    virtual void InitPhone(CTSPIDevice* device, DWORD deviceId, DWORD phoneIndex);
    // Joins the device from the phone's record of provider data: permanent id, associated
    // line, name, display, buttons, hookswitch devices, data areas, then Read. Throws
    // schema_error (the phone keeps what it read) when the record ends early.
    virtual void InitFromStream(CTSPIDevice* device, DWORD deviceId, TStream& stream);
    // The most display characters (columns x rows) a stored record may give a phone.
    static constexpr std::size_t kMaxStoredDisplayCells = 64 * 1024;
    // A derived class's own part of the provider data. The base reads nothing.
    virtual void Read(TStream& stream);
    // The defaults of both live structures and the device classes.
    void InitDefaultCaps();

    // Interface
    DWORD GetPermanentDeviceID() const override { return permanentId_.load(); }
    // Moves the phone to `permanentId` in its device's map.
    void SetPermanentPhoneID(DWORD permanentId);
    // The line named by the phone's "tapi/line" device class when it belongs to the same
    // device; null otherwise.
    CTSPILineConnection* GetAssociatedLine();

    // ---- Capability builders (each under the phone lock) ------------------------------------
    void SetupDisplay(DWORD columns, DWORD rows, char16_t separator = 10);
    void AddButton(DWORD mode, DWORD function, DWORD availableLampModes, DWORD lampMode,
                   std::u16string_view text);
    // 0xFFFFFFFF for settable or monitored modes means `modes`; for volume or gain 0xFFFF.
    void AddHookSwitchDevice(DWORD device, DWORD modes, DWORD volume, DWORD gain,
                             DWORD settableModes, DWORD monitoredModes, bool volumeSettable,
                             bool gainSettable);
    void AddDownloadArea(DWORD size);
    void AddUploadArea(DWORD size);

    // Copies taken under the phone lock.
    PHONECAPS GetPhoneCaps();
    PHONESTATUS GetPhoneStatus();
    std::optional<PhoneButton> GetButtonInfo(std::size_t index);
    std::size_t GetButtonCount();
    std::u16string GetDisplayText();
    // Changes the live structures under the phone lock (for a derived class's own values).
    template <typename Change>
    void ChangePhoneCaps(Change&& change) {
        const ObjectLockGuard guard(this);
        change(caps_, status_);
    }

    // ---- Open and close ---------------------------------------------------------------------
    // Stores TAPI's handle, callback and version and opens towards the device: 0,
    // PHONEERR_ALLOCATED when open, PHONEERR_RESOURCEUNAVAIL (nothing kept) when refused.
    virtual LONG Open(HTAPIPHONE htPhone, PHONEEVENT callback, DWORD tspiVersion);
    // Completes every queued request with kQueueClosedResult and forgets TAPI: 0, or
    // PHONEERR_OPERATIONFAILED when not open.
    virtual LONG Close();
    bool IsOpen() const { return htPhone_.load() != nullptr; }
    HTAPIPHONE GetPhoneHandle() const { return htPhone_.load(); }

    // ---- Structures and getters (PHONEERR_OPERATIONUNAVAIL without their feature bit) --------
    // Below the version's fixed part PHONEERR_STRUCTURETOOSMALL with dwNeededSize written when
    // the header holds it; otherwise the fixed part and the variable parts that fit, with
    // dwNeededSize counting all of them (padding included), and 0.
    virtual LONG GatherCapabilities(DWORD tspiVersion, DWORD extVersion, PHONECAPS* caps);
    virtual LONG GatherStatus(PHONESTATUS* status);
    virtual LONG GatherButtonInfo(DWORD index, PHONEBUTTONINFO* info);
    virtual LONG GetDisplay(VARSTRING* display);
    virtual LONG GetGain(DWORD hookSwitchDevice, DWORD* gain);
    virtual LONG GetVolume(DWORD hookSwitchDevice, DWORD* volume);
    virtual LONG GetHookSwitch(DWORD* hookSwitchDevices);
    virtual LONG GetLamp(DWORD index, DWORD* lampMode);
    virtual LONG GetRing(DWORD* ringMode, DWORD* volume);

    // ---- Requests (the request id, or a phone error) -----------------------------------------
    virtual LONG SetButtonInfo(DRV_REQUESTID requestId, DWORD index, const PHONEBUTTONINFO* info);
    virtual LONG SetLampInfo(DRV_REQUESTID requestId, DWORD index, DWORD lampMode);
    virtual LONG SetGain(DRV_REQUESTID requestId, DWORD hookSwitchDevices, DWORD gain);
    virtual LONG SetVolume(DRV_REQUESTID requestId, DWORD hookSwitchDevices, DWORD volume);
    virtual LONG SetHookSwitch(DRV_REQUESTID requestId, DWORD hookSwitchDevices, DWORD mode);
    virtual LONG SetRing(DRV_REQUESTID requestId, DWORD ringMode, DWORD volume);
    virtual LONG SetDisplay(DRV_REQUESTID requestId, DWORD row, DWORD column, const char16_t* text,
                            DWORD size);
    virtual LONG SetPhoneData(DRV_REQUESTID requestId, DWORD dataId, const void* buffer,
                              DWORD size);
    // Queues a phoneGetData request of its own (the handler fills the request's buffer) and
    // waits for it, at most GetPhoneDataTimeout(); then copies what the handler gave into
    // `buffer`. The request's result; PHONEERR_OPERATIONFAILED when the wait ran out (the request
    // is failed then, so nothing is written into `buffer` afterwards). Never call it on the
    // thread that runs the phone's requests.
    virtual LONG GetPhoneData(DWORD dataId, void* buffer, DWORD size);

    // ---- Status and events --------------------------------------------------------------------
    virtual LONG SetStatusMessages(DWORD phoneStates, DWORD buttonModes, DWORD buttonStates);
    // PHONE_STATE (state, param) when the phone has a callback and the state has a bit in the
    // phone-state mask or is PHONESTATE_REINIT.
    virtual void OnPhoneStatusChange(DWORD state, DWORD param);
    virtual void OnPhoneCapabilitiesChanged();
    // PHONE_BUTTON when the mode and the state each have a bit in their mask.
    virtual void OnButtonStateChange(DWORD buttonId, DWORD mode, DWORD state);
    void SendPhoneEvent(DWORD message, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3);
    LONG GenericDialogData(void* params, DWORD size) override;

    // Immediate setters (the completion hook and derived classes): each stores and reports.
    void SetHookSwitchNow(DWORD hookSwitchDevices, DWORD mode);
    void SetVolumeNow(DWORD hookSwitchDevices, DWORD volume);
    void SetGainNow(DWORD hookSwitchDevices, DWORD gain);
    void SetRingModeNow(DWORD ringMode);
    void SetRingVolumeNow(DWORD volume);
    void SetButtonInfoNow(DWORD index, DWORD function, DWORD mode, std::u16string_view text);
    void SetLampModeNow(DWORD index, DWORD lampMode);

    // Interface
    // Completed requests of the phone (result 0 only): button information, gain, volume,
    // hookswitch, lamp and ring take the request's values.
    void OnRequestComplete(CTSPIRequest* request, LONG result) override;

protected:
    // How long GetPhoneData waits; a derived class (or a test) may shorten it.
    virtual DWORD GetPhoneDataTimeout() const { return kGetPhoneDataTimeoutMs; }

    // ---- The display, which a derived phone writes (PhoneDisplay; each under the phone lock) ---
    // The completion of a phoneSetDisplay leaves the display to the derived phone: it writes
    // what the telephone shows. None of these tells TAPI; a derived phone that changed the
    // display reports PHONESTATE_DISPLAY itself.
    void ResetDisplay();
    // Writes `text` at (row, column): false, and nothing written, outside the display.
    bool WriteDisplay(DWORD row, DWORD column, std::u16string_view text);
    // Writes `text` at the cursor.
    void WriteDisplayAtCursor(std::u16string_view text);
    bool SetDisplayCursor(DWORD row, DWORD column);
    // The cursor's cell, counted row by row from 0.
    DWORD GetDisplayCursor();

private:
    // The phone feature check of the getters and setters.
    bool HasFeature(DWORD features);
    // The hookswitch devices a getter or setter may name.
    DWORD HookSwitchDevices();
    // Per-device get/set feature bit and the PHONESTATUS field of a hookswitch device.
    LONG GetDeviceValue(DWORD device, DWORD anyFeature, const DWORD (&featureByDevice)[3],
                        DWORD PHONESTATUS::*const (&fieldByDevice)[3], DWORD* value);
    void SetDeviceValueNow(DWORD devices, DWORD PHONESTATUS::*const (&fieldByDevice)[3],
                           const DWORD (&stateByDevice)[3], DWORD value, bool reportValue);
    // Queues a phone request, moved in: its id, or `refused` (the request released).
    [[nodiscard]] LONG QueuePhoneRequest(RefPtr<CTSPIRequest> request, DRV_REQUESTID requestId,
                                         LONG refused);

    std::atomic<DWORD> permanentId_{0};
    std::atomic<HTAPIPHONE> htPhone_{nullptr};
    std::atomic<PHONEEVENT> callback_{nullptr};
    std::atomic<DWORD> phoneStateMask_{0};
    std::atomic<DWORD> buttonModeMask_{0};
    std::atomic<DWORD> buttonStateMask_{0};
    // Under the phone lock.
    PHONECAPS caps_{};
    PHONESTATUS status_{};
    PhoneDisplay display_;
    std::vector<PhoneButton> buttons_;
    std::vector<DWORD> downloadAreas_;  // phoneGetData areas, by data id
    std::vector<DWORD> uploadAreas_;    // phoneSetData areas, by data id
};
