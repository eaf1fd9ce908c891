// The provider object: the one object of the provider library that TAPI's provider-level calls
// reach.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/CachedProfileDWord.h"
#include "framework/DeviceClassEntry.h"
#include "framework/DialableAddress.h"
#include "framework/LibraryTimer.h"
#include "framework/LocationInfo.h"
#include "framework/RefPtr.h"
#include "framework/TspiFunctionTable.h"
#include "platform/CriticalSection.h"
#include "platform/Module.h"
#include "platform/Types.h"
#include "tapi/TapiTypes.h"

class CTSPIAddressInfo;
class CTSPICallAppearance;
class CTSPIConnection;
class CTSPIDevice;
class CTSPILineConnection;
class ForwardTarget;
struct MediaControlLists;
struct LINECALLPARAMS;
struct LINEFORWARDLIST;
struct VARSTRING;

// Owns the devices (one per TAPI provider instance) and the library timer (with its deleted-call
// and timed-call lists), knows every line and phone by TAPI device id, records which TSPI
// functions the module exports, stores device-class data for lineGetID, reads and writes its
// profile values in the registry, and answers the provider-level TSPI operations.
//
// One instance per library, made by static construction; it makes itself the process-wide
// provider that GetSP returns (and stops being it when destroyed).
//
// Lifetime: the library timer thread calls virtual operations (TraceOut), and so do the
// shut-downs of the devices still listed. Both must end before a subclass's part is destroyed,
// so the most derived class calls Shutdown first thing in its destructor, or the owner of the
// instance calls it before destroying it (the provider library does so at unload). The base
// destructor calls it as well, which then finds nothing left to do.
//
// Threading: TAPI's threads call every operation, any number at once; the library timer
// (LibraryTimer, running whenever a device is listed) deletes released calls and ticks timed
// calls. The provider critical section guards the device list, the timer's state and lists,
// the line and phone maps and every device-class map; starting and stopping the timer are
// decided and done under it together with the change of the device list. Lock order: an
// object's own lock may be held while entering the section, never the reverse. Timed calls are
// ticked, released calls destroyed and devices released after leaving the section.
class CServiceProvider {
public:
    static constexpr DWORD kProviderVersion = 0x00030001u;
    // Results of the framework's own besides TAPI's published ones.
    static constexpr LONG kDuplicateProviderId = -10;
    static constexpr LONG kUnknownProviderId = -7;

    CServiceProvider(std::u16string providerName, std::u16string uiLibraryName);
    virtual ~CServiceProvider();
    CServiceProvider(const CServiceProvider&) = delete;
    CServiceProvider& operator=(const CServiceProvider&) = delete;

    // Shuts down every device still listed, stops the library timer (deleting the calls still
    // waiting) and forgets every line and phone. Safe to call more than once.
    void Shutdown();

    // ---- Overridable operations ---------------------------------------------------------------

    // Queues a released call for deletion by the library timer thread (called by the call's
    // FinalRelease). The call leaves the timed-call list at once.
    virtual void MarkCallDeleted(CTSPICallAppearance* call);
    // Receives every formatted trace line. Nothing here: trace text goes nowhere.
    virtual void TraceOut(std::u16string_view text);
    virtual LONG providerEnumDevices(DWORD providerId, DWORD* lineCount, DWORD* phoneCount,
                                     HPROVIDER providerHandle, LINEEVENT lineCreateProc,
                                     PHONEEVENT phoneCreateProc);
    virtual LONG providerCreateLineDevice(DWORD temporaryId, DWORD deviceId);
    virtual LONG providerCreatePhoneDevice(DWORD temporaryId, DWORD deviceId);
    virtual LONG providerInit(DWORD tspiVersion, DWORD providerId, DWORD lineIdBase,
                              DWORD phoneIdBase, DWORD lineCount, DWORD phoneCount,
                              ASYNC_COMPLETION completionProc, DWORD* options);
    // Removes the device from the list and releases the list's reference and the caller's (the
    // reference keeps the device's address from being reused before it is found in the list);
    // with the last device the library timer is stopped. Waits until the device has been
    // destroyed. LINEERR_NODEVICE when the device is not listed.
    virtual LONG providerShutdown(DWORD tspiVersion, RefPtr<CTSPIDevice> device);
    // Dialog data for a phone, a line, a dialog instance (its line's) or a device, the first
    // given in that order (ServiceProviderLine.cpp). A dialog instance that is not open (freed,
    // or never made) gets LINEERR_INVALPARAM.
    virtual LONG providerGenericDialogData(CTSPIDevice* device, CTSPIConnection* line,
                                           CTSPIConnection* phone, HDRVDIALOGINSTANCE instance,
                                           void* params, DWORD size);
    // Frees a dialog instance of a line when one is open under the handle; always 0.
    virtual LONG providerFreeDialogInstance(HDRVDIALOGINSTANCE instance);
    // Asks the call, then the address, then the line (those given); the first answer other
    // than LINEERR_OPERATIONUNAVAIL.
    virtual LONG lineDevSpecific(CTSPILineConnection* line, CTSPIAddressInfo* address,
                                 CTSPICallAppearance* call, DRV_REQUESTID requestId,
                                 void* params, DWORD size);
    // The objects given must offer media control (the call, the address and the line each by
    // its feature); the lists are read (MediaControlReader) and checked by the line; an
    // RTSetMediaControl carrying the record is queued on the line. 0, or the first refusal.
    virtual LONG lineSetMediaControl(CTSPILineConnection* line, CTSPIAddressInfo* address,
                                     CTSPICallAppearance* call, const MediaControlLists& lists);
    // Copies the user-interface library's name, with its NUL, into `buffer`.
    virtual LONG providerUIIdentify(WCHAR* buffer);
    virtual LONG lineNegotiateTSPIVersion(DWORD deviceId, DWORD lowVersion, DWORD highVersion,
                                          DWORD* version);
    virtual LONG lineSetCurrentLocation(DWORD locationId);

    // ---- Dialable addresses and the dialing location (ServiceProviderDialing.cpp) -----------

    // Parses a dialable text into addresses, checked against the capabilities given
    // (ParseDialableAddresses); `allowed` null means kDefaultDialableChars.
    virtual LONG CheckDialableNumber(const DialCapabilities& caps, const WCHAR* text,
                                     DialAddressList& addresses, const WCHAR* allowed = nullptr);
    // CheckDialableNumber with the default characters; LINEERR_INVALADDRESS for no text.
    LONG CheckDialableAddress(const DialCapabilities& caps, const WCHAR* text,
                              DialAddressList& addresses);
    virtual std::u16string GetDialableDigits(const WCHAR* text, const WCHAR* extra);
    // The number in canonical form for the dialing location, loaded from TAPI on first need.
    virtual std::u16string ConvertDialableToCanonical(const WCHAR* number,
                                                      bool keepAccessCodes = false);
    virtual std::u16string SplitCountryCode(std::u16string_view digits);
    virtual std::u16string SplitAreaCode(std::u16string_view country, std::u16string& digits);
    virtual bool AreAllValuesInSet(DWORD a, DWORD b, DWORD c, DWORD x, DWORD y, DWORD z);
    // Reads the forward list (and copies the call parameters when an address is named) and
    // hands them to the line's Forward; its result.
    virtual LONG BuildForwardList(ForwardTarget& line, const DialCapabilities& caps,
                                  DRV_REQUESTID requestId, const LINEFORWARDLIST* forwardList,
                                  DWORD ringCount, HTAPICALL consultCall,
                                  HDRVCALL* driverConsultCall, const LINECALLPARAMS* callParams);
    LOCATIONINFO* GetLocationInfo() const { return locationInfo_.get(); }

    // ---- Devices, lines and phones ----------------------------------------------------------

    // The device at that position of the device list (no reference added); null past the end.
    CTSPIDevice* GetDeviceByIndex(std::size_t index) const;
    CTSPIDevice* GetDeviceByProviderID(DWORD providerId) const;
    // The same with a reference added, so that the device stays while the caller uses it.
    RefPtr<CTSPIDevice> FindDevice(DWORD providerId) const;
    std::size_t GetDeviceCount() const;
    // The connection registered under the id, when it is of that kind; null otherwise. No
    // reference is added: callers that use the object look it up in the live-object table.
    CTSPIConnection* GetLineByDeviceID(DWORD deviceId) const;
    CTSPIConnection* GetPhoneByDeviceID(DWORD deviceId) const;
    // The live line (phone) registered under the id, with a reference added; empty when there
    // is none, or when the object found no longer carries that id or is of the other kind (its
    // memory was reused after the registered object went).
    RefPtr<CTSPIConnection> FindLine(DWORD deviceId) const;
    RefPtr<CTSPIConnection> FindPhone(DWORD deviceId) const;
    void RegisterConnection(DWORD deviceId, CTSPIConnection* connection);
    void UnregisterConnection(DWORD deviceId, const CTSPIConnection* connection);

    // ---- Exported functions -----------------------------------------------------------------

    // Recomputes the exported-function mask from `module`, or from the module holding this
    // library when `module` is not loaded.
    void DetectExportedFunctions(const platform::Module& module = platform::Module());
    bool IsFunctionExported(std::size_t index) const;
    const std::bitset<kTspiFunctionCount>& ExportedFunctionMask() const { return exported_; }

    // ---- Timed calls and released calls -------------------------------------------------------

    // Appends the call to the timed-call list unless it is there already or is being released.
    void AddCallToTimerList(CTSPICallAppearance* call) { libraryTimer_.AddCallToTimerList(call); }
    LibraryTimer& GetLibraryTimer() { return libraryTimer_; }
    bool IsLibraryTimerRunning() const { return libraryTimer_.IsRunning(); }

    // ---- Device classes (lineGetID) -----------------------------------------------------------

    bool AddDeviceClass(DeviceClassMap& map, std::u16string_view name,
                        std::span<const BYTE> data);
    bool RemoveDeviceClass(DeviceClassMap& map, std::u16string_view name);
    // The names in the map, in map order.
    std::vector<std::u16string> DeviceClassNames(const DeviceClassMap& map);
    // A copy of the entry; empty when the map has none of that name.
    std::optional<DEVICECLASSENTRY> FindDeviceClass(const DeviceClassMap& map,
                                                    std::u16string_view name);
    // Fills a VARSTRING from the entry. 0, or LINEERR_STRUCTURETOOSMALL when the VARSTRING
    // cannot hold even its fixed part.
    LONG CopyDeviceClassToVarString(const DEVICECLASSENTRY& entry, VARSTRING* target,
                                    HANDLE targetProcess);
    // Looks the class up and copies it out under the section; `notFound` when it is absent.
    LONG CopyDeviceClass(const DeviceClassMap& map, std::u16string_view name, VARSTRING* target,
                         HANDLE targetProcess, LONG notFound);

    // ---- Profile values ------------------------------------------------------------------------

    // The REG_DWORD value under ...\Telephony\<provider name>[\Device<id>]; 0 on any failure.
    DWORD ReadProfileDWord(DWORD providerId, std::u16string_view valueName) const;
    // ReadProfileDWord(0, "DebugLevel"), as every trace check reads it: kept in memory while the
    // registry shows no change (CachedProfileDWord).
    DWORD ReadDebugLevel() const { return debugLevel_.Read(); }
    // Writes `value` as the REG_DWORD "Count" there; false when a key cannot be created.
    bool WriteProfileDWord(DWORD providerId, DWORD value) const;
    // The device's LineCount and PhoneCount from its profile (either pointer may be null) when
    // UseTspUI is exactly 1; false otherwise, the counts untouched.
    bool ReadDeviceCounts(DWORD providerId, DWORD* lineCount, DWORD* phoneCount) const;

    // ---- Names ---------------------------------------------------------------------------------

    const std::u16string& GetProviderName() const { return providerName_; }
    const std::u16string& GetUIManager() const { return uiLibraryName_; }
    const std::string& GetLineClassName() const { return lineClassName_; }
    const std::string& GetPhoneClassName() const { return phoneClassName_; }
    const std::string& GetDeviceClassName() const { return deviceClassName_; }
    const std::string& GetCallClassName() const { return callClassName_; }
    const std::string& GetAddressClassName() const { return addressClassName_; }
    const std::string& GetConferenceCallClassName() const { return conferenceClassName_; }
    DWORD GetProviderVersion() const { return kProviderVersion; }
    HPROVIDER GetProviderHandle() const { return providerHandle_; }
    // TAPI's line-create callback from providerEnumDevices (also the way to TAPI for
    // LINE_CREATEDIALOGINSTANCE); null before it.
    LINEEVENT GetLineCreateProc() const { return lineCreateProc_; }
    // The load address of the module that holds this library (the provider library, or the
    // program it is linked into); null when it cannot be found.
    const void* GetModuleBase() const { return moduleBase_; }

protected:
    // Replaces the exported-function mask, for a provider that knows its exports by other
    // means; before its devices start (the mask is read without a lock).
    void SetExportedFunctionMask(const std::bitset<kTspiFunctionCount>& mask) { exported_ = mask; }
    // A subclass substitutes its own classes of these kinds by name.
    void SetLineClassName(std::string name) { lineClassName_ = std::move(name); }
    void SetDeviceClassName(std::string name) { deviceClassName_ = std::move(name); }
    void SetCallClassName(std::string name) { callClassName_ = std::move(name); }
    void SetPhoneClassName(std::string name) { phoneClassName_ = std::move(name); }

private:
    HPROVIDER providerHandle_ = nullptr;
    const void* moduleBase_ = nullptr;
    LINEEVENT lineCreateProc_ = nullptr;
    PHONEEVENT phoneCreateProc_ = nullptr;
    DWORD timerThreadVersion_ = 0;       // guarded by section_
    std::vector<CTSPIDevice*> devices_;  // each holds the reference providerInit received
    std::bitset<kTspiFunctionCount> exported_;
    const std::u16string providerName_;
    const std::u16string uiLibraryName_;
    std::string lineClassName_ = "CTSPILineConnection";
    std::string phoneClassName_ = "CTSPIPhoneConnection";
    std::string deviceClassName_ = "CTSPIDevice";
    std::string callClassName_ = "CTSPICallAppearance";
    std::string addressClassName_ = "CTSPIAddressInfo";
    std::string conferenceClassName_ = "CTSPIConferenceCall";
    mutable platform::CriticalSection section_;
    LibraryTimer libraryTimer_{section_};
    std::map<DWORD, CTSPIConnection*> lineMap_;
    std::map<DWORD, CTSPIConnection*> phoneMap_;
    const std::unique_ptr<LOCATIONINFO> locationInfo_ = std::make_unique<LOCATIONINFO>();
    const CachedProfileDWord debugLevel_;
};

// The process-wide provider object; null when none exists.
CServiceProvider* GetSP();
