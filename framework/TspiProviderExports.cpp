// TSPI exports addressed to the provider as a whole.
#include <cstring>
#include <utility>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIDevice.h"
#include "framework/ExportSupport.h"
#include "framework/UIDataBlock.h"
#include "tapi/Tspi.h"

namespace {

// Answers the user-interface library's 8-byte requests for a line or phone; false when the
// block is not one of them.
bool AnswerUIDataBlock(const CTSPIConnection& connection, void* params, DWORD size) {
    // Only a block of exactly UIDataBlock's size is examined; any other size goes on to the
    // provider.
    if (size != sizeof(UIDataBlock) || params == nullptr) return false;
    UIDataBlock block;
    // Copied into a local so the caller's buffer is read without assuming its alignment.
    std::memcpy(&block, params, sizeof block);
    if (block.dwCode == UIDATA_GET_PROVIDER_ID) {
        const CTSPIDevice* device = connection.GetDeviceInfo();
        // A connection without device information answers provider id 0.
        block = {UIDATA_PROVIDER_ID, device != nullptr ? device->GetProviderID() : 0};
    } else if (block.dwCode == UIDATA_GET_PERMANENT_ID) {
        block = {UIDATA_PERMANENT_ID, connection.GetPermanentDeviceID()};
    } else {
        // Unknown codes fall through to the provider, with the caller's block left untouched.
        return false;
    }
    // Written back only once a request has been answered.
    std::memcpy(params, &block, sizeof block);
    return true;
}

// Dialog data for a line or phone known by device id.
LONG ConnectionDialogData(CServiceProvider& provider, const RefPtr<CTSPIConnection>& connection,
                          void* params, DWORD size) {
    // An answered block returns 0 without involving the provider.
    if (AnswerUIDataBlock(*connection, params, size)) return 0;
    // IsLine decides which of the two slots gets the connection; the other stays null.
    CTSPIConnection* line = connection->IsLine() ? connection.Get() : nullptr;
    CTSPIConnection* phone = connection->IsLine() ? nullptr : connection.Get();
    return provider.providerGenericDialogData(nullptr, line, phone, nullptr, params, size);
}

template <typename Body>
LONG WithProvider(Body&& body) noexcept {
    // Runs `body` only when a provider exists; otherwise the export gives LINEERR_OPERATIONFAILED.
    return GuardExport([&]() -> LONG {
        CServiceProvider* provider = GetSP();
        if (provider == nullptr) return LINEERR_OPERATIONFAILED;
        return body(*provider);
    });
}

}  // namespace

extern "C" {

LONG TSPI_lineNegotiateTSPIVersion(DWORD dwDeviceID, DWORD dwLowVersion, DWORD dwHighVersion,
                                   LPDWORD lpdwTSPIVersion) {
    // A null output pointer is refused before the provider is looked up, with LINEERR_INVALPARAM.
    if (lpdwTSPIVersion == nullptr) return LINEERR_INVALPARAM;
    return WithProvider([&](CServiceProvider& provider) {
        return provider.lineNegotiateTSPIVersion(dwDeviceID, dwLowVersion, dwHighVersion,
                                                 lpdwTSPIVersion);
    });
}

LONG TSPI_providerEnumDevices(DWORD dwPermanentProviderID, LPDWORD lpdwNumLines,
                              LPDWORD lpdwNumPhones, HPROVIDER hProvider,
                              LINEEVENT lpfnLineCreateProc, PHONEEVENT lpfnPhoneCreateProc) {
    return WithProvider([&](CServiceProvider& provider) {
        return provider.providerEnumDevices(dwPermanentProviderID, lpdwNumLines, lpdwNumPhones,
                                            hProvider, lpfnLineCreateProc, lpfnPhoneCreateProc);
    });
}

LONG TSPI_providerInit(DWORD dwTSPIVersion, DWORD dwPermanentProviderID,
                       DWORD dwLineDeviceIDBase, DWORD dwPhoneDeviceIDBase,
                       DWORD_PTR dwNumLines, DWORD_PTR dwNumPhones,
                       ASYNC_COMPLETION lpfnCompletionProc, LPDWORD lpdwTSPIOptions) {
    return WithProvider([&](CServiceProvider& provider) {
        // The two DWORD_PTR counts are narrowed to DWORD for the provider.
        return provider.providerInit(dwTSPIVersion, dwPermanentProviderID, dwLineDeviceIDBase,
                                     dwPhoneDeviceIDBase, static_cast<DWORD>(dwNumLines),
                                     static_cast<DWORD>(dwNumPhones), lpfnCompletionProc,
                                     lpdwTSPIOptions);
    });
}

LONG TSPI_providerShutdown(DWORD dwTSPIVersion, DWORD dwPermanentProviderID) {
    return WithProvider([&](CServiceProvider& provider) -> LONG {
        // Found with a reference, handed on to providerShutdown: the device's address cannot be
        // reused by another device until providerShutdown has found it in its list.
        RefPtr<CTSPIDevice> device = provider.FindDevice(dwPermanentProviderID);
        // An unknown provider id is LINEERR_NODEVICE, and providerShutdown is not called.
        if (!device) return LINEERR_NODEVICE;
        // The reference is moved in, so providerShutdown holds the only reference this export
        // took.
        return provider.providerShutdown(dwTSPIVersion, std::move(device));
    });
}

LONG TSPI_providerGenericDialogData(DWORD_PTR dwObjectID, DWORD dwObjectType, LPVOID lpParams,
                                    DWORD dwSize) {
    return WithProvider([&](CServiceProvider& provider) -> LONG {
        // DWORD_PTR can be wider than DWORD; an id above 32 bits is treated as not found instead
        // of being truncated, since 0x100000001 would otherwise become device 1.
        const bool fitsDeviceId = dwObjectID <= 0xFFFFFFFFu;
        const auto id = static_cast<DWORD>(dwObjectID);
        switch (dwObjectType) {
            case TUISPIDLL_OBJECT_LINEID: {
                RefPtr<CTSPIConnection> line =
                    fitsDeviceId ? CheckLineDeviceId(id, DeviceIdCheck::kFull)
                                 : RefPtr<CTSPIConnection>();
                if (!line) return LINEERR_BADDEVICEID;
                return ConnectionDialogData(provider, line, lpParams, dwSize);
            }
            case TUISPIDLL_OBJECT_PHONEID: {
                RefPtr<CTSPIConnection> phone =
                    fitsDeviceId ? CheckPhoneDeviceId(id) : RefPtr<CTSPIConnection>();
                if (!phone) return PHONEERR_BADDEVICEID;
                return ConnectionDialogData(provider, phone, lpParams, dwSize);
            }
            case TUISPIDLL_OBJECT_PROVIDERID: {
                RefPtr<CTSPIDevice> device =
                    fitsDeviceId ? provider.FindDevice(id) : RefPtr<CTSPIDevice>();
                // An unknown provider id returns kUnknownProviderId, not a LINEERR code.
                if (!device) return CServiceProvider::kUnknownProviderId;
                return provider.providerGenericDialogData(device.Get(), nullptr, nullptr, nullptr,
                                                          lpParams, dwSize);
            }
            case TUISPIDLL_OBJECT_DIALOGINSTANCE:
                // A dialog instance keeps the full width of dwObjectID, since it is passed as a
                // handle, not a device id.
                return provider.providerGenericDialogData(
                    nullptr, nullptr, nullptr, reinterpret_cast<HDRVDIALOGINSTANCE>(dwObjectID),
                    lpParams, dwSize);
            default:
                // Any other object type is refused.
                return LINEERR_INVALPARAM;
        }
    });
}

LONG TSPI_providerUIIdentify(LPWSTR lpszUIDLLName) {
    return WithProvider(
        [&](CServiceProvider& provider) { return provider.providerUIIdentify(lpszUIDLLName); });
}

LONG TSPI_providerConfig(HWND /*hwndOwner*/, DWORD /*dwPermanentProviderID*/) {
    // Configuration, installation and removal are refused unconditionally with
    // LINEERR_OPERATIONUNAVAIL.
    return LINEERR_OPERATIONUNAVAIL;
}

LONG TSPI_providerInstall(HWND /*hwndOwner*/, DWORD /*dwPermanentProviderID*/) {
    return LINEERR_OPERATIONUNAVAIL;
}

LONG TSPI_providerRemove(HWND /*hwndOwner*/, DWORD /*dwPermanentProviderID*/) {
    return LINEERR_OPERATIONUNAVAIL;
}

LONG TSPI_lineSetCurrentLocation(DWORD dwLocation) {
    // The location is passed on unchecked; the provider decides the result.
    return WithProvider(
        [&](CServiceProvider& provider) { return provider.lineSetCurrentLocation(dwLocation); });
}

}  // extern "C"
