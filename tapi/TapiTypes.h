// TAPI's handle and callback types, and forward declarations of the structures that the TSPI
// functions take. The structure layouts live in tapi/TapiStructs.h.
#pragma once

#include "platform/Types.h"

// Handles are pointer-sized and opaque: each is a pointer to its own incomplete type, so that
// one kind of handle cannot be passed where another is expected. A provider hands its own
// handles (HDRV*) to TAPI; TAPI hands its handles (HTAPI*) to the provider, which only echoes
// them back in events.
#define TAPI_DECLARE_HANDLE(name) \
    struct name##__;              \
    using name = name##__*

TAPI_DECLARE_HANDLE(HDRVLINE);
TAPI_DECLARE_HANDLE(HTAPILINE);
TAPI_DECLARE_HANDLE(HDRVCALL);
TAPI_DECLARE_HANDLE(HTAPICALL);
TAPI_DECLARE_HANDLE(HDRVPHONE);
TAPI_DECLARE_HANDLE(HTAPIPHONE);
TAPI_DECLARE_HANDLE(HDRVDIALOGINSTANCE);
TAPI_DECLARE_HANDLE(HTAPIDIALOGINSTANCE);
TAPI_DECLARE_HANDLE(HDRVMSPLINE);
TAPI_DECLARE_HANDLE(HTAPIMSPLINE);
TAPI_DECLARE_HANDLE(HPROVIDER);
TAPI_DECLARE_HANDLE(HAGENT);
TAPI_DECLARE_HANDLE(HAGENTSESSION);
TAPI_DECLARE_HANDLE(HICON);

#undef TAPI_DECLARE_HANDLE

using LPHDRVLINE = HDRVLINE*;
using LPHDRVCALL = HDRVCALL*;
using LPHDRVPHONE = HDRVPHONE*;
using LPHAGENT = HAGENT*;
using LPHAGENTSESSION = HAGENTSESSION*;

// TAPI's id of one asynchronous request; the provider returns it from the TSPI function and
// reports its outcome later through ASYNC_COMPLETION.
using DRV_REQUESTID = DWORD;

// A 16-byte globally unique identifier (agent groups, extension ids, protocols).
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

// Protocol of a call on the public switched telephone network (LINECALLINFO.dwAddressType's
// companion GUID in LINEADDRESSCAPS and LINECALLINFO).
inline constexpr GUID TAPIPROTOCOL_PSTN = {
    0x831CE2D6u, 0x83B5u, 0x11D1u, {0xBB, 0x5C, 0x00, 0xC0, 0x4F, 0xB6, 0x80, 0x9F}};

// Callbacks. TAPI calls providers with the C calling convention of the platform.
extern "C" {
// TAPI's completion callback: the outcome (0 or an error) of the request with that id.
using ASYNC_COMPLETION = void (*)(DRV_REQUESTID dwRequestID, LONG lResult);

// TAPI's line event callback, given to TSPI_lineOpen; also the line-create callback given to
// TSPI_providerEnumDevices (message LINE_CREATE, htLine and htCall null).
using LINEEVENT = void (*)(HTAPILINE htLine, HTAPICALL htCall, DWORD dwMsg, DWORD_PTR dwParam1,
                           DWORD_PTR dwParam2, DWORD_PTR dwParam3);

// TAPI's phone event callback, given to TSPI_phoneOpen; also the phone-create callback given to
// TSPI_providerEnumDevices (message PHONE_CREATE, htPhone null).
using PHONEEVENT = void (*)(HTAPIPHONE htPhone, DWORD dwMsg, DWORD_PTR dwParam1,
                            DWORD_PTR dwParam2, DWORD_PTR dwParam3);

// An application's line and phone callbacks (hDevice is the line, call or phone handle).
using LINECALLBACK = void (*)(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance,
                              DWORD_PTR dwParam1, DWORD_PTR dwParam2, DWORD_PTR dwParam3);
using PHONECALLBACK = void (*)(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance,
                               DWORD_PTR dwParam1, DWORD_PTR dwParam2, DWORD_PTR dwParam3);

// The callback TAPI gives a provider's user-interface library: sends data to the provider's
// TSPI_providerGenericDialogData for the object of that type and id.
using TUISPIDLLCALLBACK = LONG (*)(DWORD_PTR dwObjectID, DWORD dwObjectType, LPVOID lpParams,
                                   DWORD dwSize);
}

// Structures the TSPI functions take (layouts in tapi/TapiStructs.h).
struct VARSTRING;
struct LINEADDRESSCAPS;
struct LINEADDRESSSTATUS;
struct LINEAGENTACTIVITYLIST;
struct LINEAGENTCAPS;
struct LINEAGENTGROUPLIST;
struct LINEAGENTINFO;
struct LINEAGENTSESSIONINFO;
struct LINEAGENTSESSIONLIST;
struct LINEAGENTSTATUS;
struct LINECALLHUBTRACKINGINFO;
struct LINECALLINFO;
struct LINECALLPARAMS;
struct LINECALLSTATUS;
struct LINEDEVCAPS;
struct LINEDEVSTATUS;
struct LINEDIALPARAMS;
struct LINEEXTENSIONID;
struct LINEFORWARDLIST;
struct LINEGENERATETONE;
struct LINEMEDIACONTROLCALLSTATE;
struct LINEMEDIACONTROLDIGIT;
struct LINEMEDIACONTROLMEDIA;
struct LINEMEDIACONTROLTONE;
struct LINEMONITORTONE;
struct LINEQUEUEINFO;
struct LINEQUEUELIST;
struct LINETRANSLATECAPS;
struct LINECOUNTRYLIST;
struct PHONEBUTTONINFO;
struct PHONECAPS;
struct PHONEEXTENSIONID;
struct PHONESTATUS;
