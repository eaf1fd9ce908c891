// Layouts of the TAPI structures that providers fill in or read.
//
// Written from TAPI's published structure descriptions: every field is 32 bits unless stated,
// and no padding is inserted before 64-bit members (TAPI packs its structures), so the sizes and
// offsets are those a TAPI host expects. Every member of these structures lies at a multiple of
// 4, so packing to 4 gives exactly TAPI's byte-packed layout while DWORD fields keep their
// natural alignment (references to them, as AddDataBlock takes, stay legal). Where TAPI grew a structure over its versions, the whole (newest) layout is
// given and the comment names the version that added the tail; copying out by negotiated version
// is the caller's business.
//
// Self-sized ("variable") structures start with dwTotalSize, dwNeededSize and dwUsedSize; their
// variable parts follow the fixed part and are found by <name>Offset / <name>Size pairs measured
// in bytes from the start of the structure.
#pragma once

#include <cstddef>

#include "platform/Types.h"
#include "tapi/TapiTypes.h"

#pragma pack(push, 4)

// A calendar time as Windows gives it (LINECALLSTATUS state entry time).
struct SYSTEMTIME {
    // Eight 16-bit fields with no gaps make 8 × 2 = 16 bytes, so this type placed at offset 40
    // ends LINECALLSTATUS at 56.
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// TAPI's fixed-point money value (agent statistics): a 64-bit integer scaled by 10000.
using CURRENCY = LONGLONG;
// An OLE date: days since 30 December 1899 as a double.
using DATE = double;

// The string (or binary block) that lineGetID, lineGetDevConfig and the like return.
struct VARSTRING {
    // These three fields are the self-sizing header shared by the variable structures: dwTotalSize
    // at 0, dwNeededSize at 4, dwUsedSize at 8. ReadProviderList reads them at exactly these
    // offsets.
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwStringFormat;  // STRINGFORMAT_*
    // The string's bytes are found through this Size/Offset pair, counted from offset 0 of this
    // header; the fixed part ends at 24.
    DWORD dwStringSize;
    DWORD dwStringOffset;
};

// Four DWORDs, 16 bytes. This type is embedded by value three times in LINEDEVCAPS and once each
// in LINECALLINFO and LINECALLPARAMS, so its size fixes every later offset there.
struct LINEDIALPARAMS {
    DWORD dwDialPause;
    DWORD dwDialSpeed;
    DWORD dwDigitDuration;
    DWORD dwWaitForDialtone;
};

// Four separate DWORDs rather than a GUID, 16 bytes. PHONEEXTENSIONID has the same layout but
// remains a distinct type.
struct LINEEXTENSIONID {
    DWORD dwExtensionID0;
    DWORD dwExtensionID1;
    DWORD dwExtensionID2;
    DWORD dwExtensionID3;
};

struct PHONEEXTENSIONID {
    DWORD dwExtensionID0;
    DWORD dwExtensionID1;
    DWORD dwExtensionID2;
    DWORD dwExtensionID3;
};

// One terminal of a line (an entry of LINEDEVCAPS' terminal caps array).
struct LINETERMCAPS {
    // Twelve bytes per terminal; entry i of the array at dwTerminalCapsOffset lies at that offset
    // plus 12 × i.
    DWORD dwTermDev;
    DWORD dwTermModes;
    DWORD dwTermSharing;
};

// The fixed part is 292 bytes. The marked tails begin at 236 (1.4), 240 (2.0), 252 (2.2) and 268
// (3.0), so copying out for a negotiated version stops at one of those offsets.
struct LINEDEVCAPS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwProviderInfoSize;
    DWORD dwProviderInfoOffset;
    DWORD dwSwitchInfoSize;
    DWORD dwSwitchInfoOffset;
    DWORD dwPermanentLineID;
    DWORD dwLineNameSize;
    DWORD dwLineNameOffset;
    DWORD dwStringFormat;
    DWORD dwAddressModes;
    DWORD dwNumAddresses;
    DWORD dwBearerModes;
    DWORD dwMaxRate;
    DWORD dwMediaModes;
    DWORD dwGenerateToneModes;
    DWORD dwGenerateToneMaxNumFreq;
    DWORD dwGenerateDigitModes;
    DWORD dwMonitorToneMaxNumFreq;
    DWORD dwMonitorToneMaxNumEntries;
    DWORD dwMonitorDigitModes;
    DWORD dwGatherDigitsMinTimeout;
    DWORD dwGatherDigitsMaxTimeout;
    DWORD dwMedCtlDigitMaxListSize;
    DWORD dwMedCtlMediaMaxListSize;
    DWORD dwMedCtlToneMaxListSize;
    DWORD dwMedCtlCallStateMaxListSize;
    DWORD dwDevCapFlags;
    DWORD dwMaxNumActiveCalls;
    DWORD dwAnswerMode;
    DWORD dwRingModes;
    DWORD dwLineStates;
    DWORD dwUUIAcceptSize;
    DWORD dwUUIAnswerSize;
    DWORD dwUUIMakeCallSize;
    DWORD dwUUIDropSize;
    DWORD dwUUISendUserUserInfoSize;
    DWORD dwUUICallInfoSize;
    // Three 16-byte LINEDIALPARAMS fill 156 to 204, so dwNumTerminals lands at 204.
    LINEDIALPARAMS MinDialParams;
    LINEDIALPARAMS MaxDialParams;
    LINEDIALPARAMS DefaultDialParams;
    DWORD dwNumTerminals;
    DWORD dwTerminalCapsSize;
    DWORD dwTerminalCapsOffset;
    DWORD dwTerminalTextEntrySize;
    DWORD dwTerminalTextSize;
    DWORD dwTerminalTextOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwLineFeatures;  // 1.4
    DWORD dwSettableDevStatus;  // 2.0
    DWORD dwDeviceClassesSize;
    DWORD dwDeviceClassesOffset;
    // The 16-byte GUID at 252 needs no padding under pack(4); dwAddressTypes follows at 268 and
    // ProtocolGuid at 272.
    GUID PermanentLineGuid;  // 2.2
    DWORD dwAddressTypes;  // 3.0
    GUID ProtocolGuid;
    DWORD dwAvailableTracking;
};

// Twenty-two DWORDs make 88 bytes; the three-field 2.0 tail starts at 76 with
// dwAvailableMediaModes.
struct LINEDEVSTATUS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwNumOpens;
    DWORD dwOpenMediaModes;
    DWORD dwNumActiveCalls;
    DWORD dwNumOnHoldCalls;
    DWORD dwNumOnHoldPendCalls;
    DWORD dwLineFeatures;
    DWORD dwNumCallCompletions;
    DWORD dwRingMode;
    DWORD dwSignalLevel;
    DWORD dwBatteryLevel;
    DWORD dwRoamMode;
    DWORD dwDevStatusFlags;
    DWORD dwTerminalModesSize;
    DWORD dwTerminalModesOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwAvailableMediaModes;  // 2.0
    DWORD dwAppInfoSize;
    DWORD dwAppInfoOffset;
};

// Fifty-seven DWORDs and nothing nested, so each field's offset is four times its index:
// dwAddressFeatures is index 44, at 176.
struct LINEADDRESSCAPS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwLineDeviceID;
    DWORD dwAddressSize;
    DWORD dwAddressOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwAddressSharing;
    DWORD dwAddressStates;
    DWORD dwCallInfoStates;
    DWORD dwCallerIDFlags;
    DWORD dwCalledIDFlags;
    DWORD dwConnectedIDFlags;
    DWORD dwRedirectionIDFlags;
    DWORD dwRedirectingIDFlags;
    DWORD dwCallStates;
    DWORD dwDialToneModes;
    DWORD dwBusyModes;
    DWORD dwSpecialInfo;
    DWORD dwDisconnectModes;
    DWORD dwMaxNumActiveCalls;
    DWORD dwMaxNumOnHoldCalls;
    DWORD dwMaxNumOnHoldPendingCalls;
    DWORD dwMaxNumConference;
    DWORD dwMaxNumTransConf;
    DWORD dwAddrCapFlags;
    DWORD dwCallFeatures;
    DWORD dwRemoveFromConfCaps;
    DWORD dwRemoveFromConfState;
    DWORD dwTransferModes;
    DWORD dwParkModes;
    DWORD dwForwardModes;
    DWORD dwMaxForwardEntries;
    DWORD dwMaxSpecificEntries;
    DWORD dwMinFwdNumRings;
    DWORD dwMaxFwdNumRings;
    DWORD dwMaxCallCompletions;
    DWORD dwCallCompletionConds;
    DWORD dwCallCompletionModes;
    DWORD dwNumCompletionMessages;
    DWORD dwCompletionMsgTextEntrySize;
    DWORD dwCompletionMsgTextSize;
    DWORD dwCompletionMsgTextOffset;
    DWORD dwAddressFeatures;  // 1.4
    // The 2.0 fields run from here, at 180, through dwAvailableMediaModes at 224.
    DWORD dwPredictiveAutoTransferStates;  // 2.0
    DWORD dwNumCallTreatments;
    DWORD dwCallTreatmentListSize;
    DWORD dwCallTreatmentListOffset;
    DWORD dwDeviceClassesSize;
    DWORD dwDeviceClassesOffset;
    DWORD dwMaxCallDataSize;
    DWORD dwCallFeatures2;
    DWORD dwMaxNoAnswerTimeout;
    DWORD dwConnectedModes;
    DWORD dwOfferingModes;
    DWORD dwAvailableMediaModes;
};

// Sixteen DWORDs make 64 bytes, and no field is marked as a version tail.
struct LINEADDRESSSTATUS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwNumInUse;
    DWORD dwNumActiveCalls;
    DWORD dwNumOnHoldCalls;
    DWORD dwNumOnHoldPendCalls;
    DWORD dwAddressFeatures;
    DWORD dwNumRingsNoAnswer;
    DWORD dwForwardNumEntries;
    DWORD dwForwardSize;
    DWORD dwForwardOffset;
    DWORD dwTerminalModesSize;
    DWORD dwTerminalModesOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
};

// Sixteen DWORDs come before DialParams at 64, which pushes dwOrigin to 80. The 2.0 fields begin
// at 296 and the 3.0 address types at 324, ending at 344.
struct LINECALLINFO {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD hLine;  // TAPI's 32-bit line handle
    DWORD dwLineDeviceID;
    DWORD dwAddressID;
    DWORD dwBearerMode;
    DWORD dwRate;
    DWORD dwMediaMode;
    DWORD dwAppSpecific;
    DWORD dwCallID;
    DWORD dwRelatedCallID;
    DWORD dwCallParamFlags;
    DWORD dwCallStates;
    DWORD dwMonitorDigitModes;
    DWORD dwMonitorMediaModes;
    LINEDIALPARAMS DialParams;
    DWORD dwOrigin;
    DWORD dwReason;
    DWORD dwCompletionID;
    DWORD dwNumOwners;
    DWORD dwNumMonitors;
    DWORD dwCountryCode;
    DWORD dwTrunk;
    DWORD dwCallerIDFlags;
    // Each party group has the same five fields: Flags, then Size/Offset for the number, then
    // Size/Offset for the name. The caller, called, connected, redirection and redirecting groups
    // all repeat it.
    DWORD dwCallerIDSize;
    DWORD dwCallerIDOffset;
    DWORD dwCallerIDNameSize;
    DWORD dwCallerIDNameOffset;
    DWORD dwCalledIDFlags;
    DWORD dwCalledIDSize;
    DWORD dwCalledIDOffset;
    DWORD dwCalledIDNameSize;
    DWORD dwCalledIDNameOffset;
    DWORD dwConnectedIDFlags;
    DWORD dwConnectedIDSize;
    DWORD dwConnectedIDOffset;
    DWORD dwConnectedIDNameSize;
    DWORD dwConnectedIDNameOffset;
    DWORD dwRedirectionIDFlags;
    DWORD dwRedirectionIDSize;
    DWORD dwRedirectionIDOffset;
    DWORD dwRedirectionIDNameSize;
    DWORD dwRedirectionIDNameOffset;
    DWORD dwRedirectingIDFlags;
    DWORD dwRedirectingIDSize;
    DWORD dwRedirectingIDOffset;
    DWORD dwRedirectingIDNameSize;
    DWORD dwRedirectingIDNameOffset;
    DWORD dwAppNameSize;
    DWORD dwAppNameOffset;
    DWORD dwDisplayableAddressSize;
    DWORD dwDisplayableAddressOffset;
    DWORD dwCalledPartySize;
    DWORD dwCalledPartyOffset;
    DWORD dwCommentSize;
    DWORD dwCommentOffset;
    DWORD dwDisplaySize;
    DWORD dwDisplayOffset;
    DWORD dwUserUserInfoSize;
    DWORD dwUserUserInfoOffset;
    DWORD dwHighLevelCompSize;
    DWORD dwHighLevelCompOffset;
    DWORD dwLowLevelCompSize;
    DWORD dwLowLevelCompOffset;
    DWORD dwChargingInfoSize;
    DWORD dwChargingInfoOffset;
    DWORD dwTerminalModesSize;
    DWORD dwTerminalModesOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwCallTreatment;  // 2.0
    DWORD dwCallDataSize;
    DWORD dwCallDataOffset;
    DWORD dwSendingFlowspecSize;
    DWORD dwSendingFlowspecOffset;
    DWORD dwReceivingFlowspecSize;
    DWORD dwReceivingFlowspecOffset;
    // The five 3.0 address types follow the same party order as the id groups above, from caller
    // to redirecting.
    DWORD dwCallerIDAddressType;  // 3.0
    DWORD dwCalledIDAddressType;
    DWORD dwConnectedIDAddressType;
    DWORD dwRedirectionIDAddressType;
    DWORD dwRedirectingIDAddressType;
};

// Ten DWORDs end at 40, where the 16-byte SYSTEMTIME brings the size to 56. dwCallFeatures2 at 36
// is the 2.0 field before it.
struct LINECALLSTATUS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwCallState;
    DWORD dwCallStateMode;
    DWORD dwCallPrivilege;
    DWORD dwCallFeatures;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwCallFeatures2;  // 2.0
    SYSTEMTIME tStateEntryTime;
};

// Parameters of a new call. Sized by its caller: dwTotalSize only, no needed or used size.
struct LINECALLPARAMS {
    // The header holds only dwTotalSize, so the fixed fields start at offset 4, not at 12 as in
    // the self-sized structures.
    DWORD dwTotalSize;
    DWORD dwBearerMode;
    DWORD dwMinRate;
    DWORD dwMaxRate;
    DWORD dwMediaMode;
    DWORD dwCallParamFlags;
    DWORD dwAddressMode;
    DWORD dwAddressID;
    // DialParams sits at 32, after eight DWORDs, and the Size/Offset pairs start at 48 after it.
    LINEDIALPARAMS DialParams;
    DWORD dwOrigAddressSize;
    DWORD dwOrigAddressOffset;
    DWORD dwDisplayableAddressSize;
    DWORD dwDisplayableAddressOffset;
    DWORD dwCalledPartySize;
    DWORD dwCalledPartyOffset;
    DWORD dwCommentSize;
    DWORD dwCommentOffset;
    DWORD dwUserUserInfoSize;
    DWORD dwUserUserInfoOffset;
    DWORD dwHighLevelCompSize;
    DWORD dwHighLevelCompOffset;
    DWORD dwLowLevelCompSize;
    DWORD dwLowLevelCompOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwPredictiveAutoTransferStates;  // 2.0
    DWORD dwTargetAddressSize;
    DWORD dwTargetAddressOffset;
    DWORD dwSendingFlowspecSize;
    DWORD dwSendingFlowspecOffset;
    DWORD dwReceivingFlowspecSize;
    DWORD dwReceivingFlowspecOffset;
    DWORD dwDeviceClassSize;
    DWORD dwDeviceClassOffset;
    DWORD dwDeviceConfigSize;
    DWORD dwDeviceConfigOffset;
    DWORD dwCallDataSize;
    DWORD dwCallDataOffset;
    DWORD dwNoAnswerTimeout;
    DWORD dwCallingPartyIDSize;
    DWORD dwCallingPartyIDOffset;
    // This 3.0 field at 176 ends the 180-byte structure; the 2.0 fields began at 112.
    DWORD dwAddressType;  // 3.0
};

// Media control lists of lineSetMediaControl.
struct LINEMEDIACONTROLDIGIT {
    // Each LINEMEDIACONTROL* type is one element of a flat array: the digit and media forms are 12
    // bytes, the tone form 24 and the call-state form 8.
    DWORD dwDigit;
    DWORD dwDigitModes;
    DWORD dwMediaControl;
};

struct LINEMEDIACONTROLMEDIA {
    DWORD dwMediaModes;
    DWORD dwDuration;
    DWORD dwMediaControl;
};

// The three frequencies sit at 8, 12 and 16, as in LINEMONITORTONE; this type adds dwMediaControl
// at 20, for 24 bytes.
struct LINEMEDIACONTROLTONE {
    DWORD dwAppSpecific;
    DWORD dwDuration;
    DWORD dwFrequency1;
    DWORD dwFrequency2;
    DWORD dwFrequency3;
    DWORD dwMediaControl;
};

struct LINEMEDIACONTROLCALLSTATE {
    DWORD dwCallStates;
    DWORD dwMediaControl;
};

struct LINEGENERATETONE {
    DWORD dwFrequency;
    DWORD dwCadenceOn;
    DWORD dwCadenceOff;
    DWORD dwVolume;
};

struct LINEMONITORTONE {
    DWORD dwAppSpecific;
    DWORD dwDuration;
    DWORD dwFrequency1;
    DWORD dwFrequency2;
    DWORD dwFrequency3;
};

// One forwarding instruction of LINEFORWARDLIST.
struct LINEFORWARD {
    // The caller and destination addresses are Size/Offset pairs counted from the start of the
    // enclosing list structure. The 3.0 type fields start at 24, within the 32-byte entry.
    DWORD dwForwardMode;
    DWORD dwCallerAddressSize;
    DWORD dwCallerAddressOffset;
    DWORD dwDestCountryCode;
    DWORD dwDestAddressSize;
    DWORD dwDestAddressOffset;
    DWORD dwCallerAddressType;  // 3.0
    DWORD dwDestAddressType;
};

// Sized by its caller; dwNumEntries LINEFORWARD entries follow in place of ForwardList.
struct LINEFORWARDLIST {
    DWORD dwTotalSize;
    DWORD dwNumEntries;
    // Declared with one element, so sizeof gives 40 and undercounts longer lists. Entry i lies at
    // 8 + 32 × i, so three entries need 8 + 96 = 104 bytes within dwTotalSize.
    LINEFORWARD ForwardList[1];
};

// The call-hub tracking of a line (lineGetCallHubTracking, lineSetCallHubTracking).
struct LINECALLHUBTRACKINGINFO {
    // Five DWORDs make 20 bytes; the two tracking fields follow the self-sizing header at 12 and
    // 16.
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwAvailableTracking;
    DWORD dwCurrentTracking;
};

// Twelve bytes per entry. ReadProviderList steps through dwNumProviders of these from
// dwProviderListOffset and reads each file name through this Size/Offset pair.
struct LINEPROVIDERENTRY {
    DWORD dwPermanentProviderID;
    DWORD dwProviderFilenameSize;
    DWORD dwProviderFilenameOffset;
};

// ReadProviderList does not consult dwProviderListSize; it takes the array's extent as
// dwNumProviders × 12 and checks that against dwUsedSize.
struct LINEPROVIDERLIST {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwNumProviders;
    DWORD dwProviderListSize;
    DWORD dwProviderListOffset;
};

// ---- Agents (TAPI 2.0 and later) --------------------------------------------------------------

struct LINEAGENTCAPS {
    // Fourteen DWORDs end at 56, where the 2.2 ProxyGUID brings the size to 72.
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwAgentHandlerInfoSize;
    DWORD dwAgentHandlerInfoOffset;
    DWORD dwCapsVersion;
    DWORD dwFeatures;
    DWORD dwStates;
    DWORD dwNextStates;
    DWORD dwMaxNumGroupEntries;
    DWORD dwAgentStatusMessages;
    DWORD dwNumAgentExtensionIDs;
    DWORD dwAgentExtensionIDListSize;
    DWORD dwAgentExtensionIDListOffset;
    GUID ProxyGUID;  // 2.2
};

// The four-part group id of an agent group.
struct LINEAGENTGROUPID {
    // Sixteen bytes, which places LINEAGENTGROUPENTRY's name size and offset at 16 and 20.
    DWORD dwGroupID1;
    DWORD dwGroupID2;
    DWORD dwGroupID3;
    DWORD dwGroupID4;
};

struct LINEAGENTGROUPENTRY {
    LINEAGENTGROUPID GroupID;
    DWORD dwNameSize;
    DWORD dwNameOffset;
};

// This list header shape is the self-sizing header, then dwNumEntries at 12 and a Size/Offset pair
// at 16 and 20. The activity, session and queue lists below share it field for field.
struct LINEAGENTGROUPLIST {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwNumEntries;
    DWORD dwListSize;
    DWORD dwListOffset;
};

// Fourteen DWORDs make 56 bytes. It has two variable parts: the group list at 16/20 and the
// activity at 36/40.
struct LINEAGENTSTATUS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwNumEntries;
    DWORD dwGroupListSize;
    DWORD dwGroupListOffset;
    DWORD dwState;
    DWORD dwNextState;
    DWORD dwActivityID;
    DWORD dwActivitySize;
    DWORD dwActivityOffset;
    DWORD dwAgentFeatures;
    DWORD dwValidStates;
    DWORD dwValidNextStates;
};

// The same 12-byte id, name size and name offset layout as LINEQUEUEENTRY.
struct LINEAGENTACTIVITYENTRY {
    DWORD dwID;
    DWORD dwNameSize;
    DWORD dwNameOffset;
};

struct LINEAGENTACTIVITYLIST {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwNumEntries;
    DWORD dwListSize;
    DWORD dwListOffset;
};

// TAPI 3.0 agent and queue statistics.
struct LINEAGENTINFO {
    // cyOverallCallRate is a 64-bit count of ten-thousandths, so 25000 means 2.5. It sits at 24,
    // and the six DWORDs after it end the structure at 56.
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwAgentState;
    DWORD dwNextAgentState;
    DWORD dwMeasurementPeriod;
    CURRENCY cyOverallCallRate;
    DWORD dwNumberOfACDCalls;
    DWORD dwNumberOfIncomingCalls;
    DWORD dwNumberOfOutgoingCalls;
    DWORD dwTotalACDTalkTime;
    DWORD dwTotalACDCallTime;
    DWORD dwTotalACDWrapUpTime;
};

struct LINEAGENTSESSIONINFO {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwAgentSessionState;
    DWORD dwNextAgentSessionState;
    // Under pack(4) this double stays at 20; natural alignment would move it to 24 and every later
    // field by 4, which the offsetof assertion below catches.
    DATE dateSessionStartTime;
    DWORD dwSessionDuration;
    DWORD dwNumberOfCalls;
    DWORD dwTotalTalkTime;
    DWORD dwAverageTalkTime;
    DWORD dwTotalCallTime;
    DWORD dwAverageCallTime;
    DWORD dwTotalWrapUpTime;
    DWORD dwAverageWrapUpTime;
    // Another 8-byte value on a 4-byte boundary, at offset 60, which leaves the two answer times
    // at 68 and 72.
    CURRENCY cyACDCallRate;
    DWORD dwLongestTimeToAnswer;
    DWORD dwAverageTimeToAnswer;
};

// GroupID here is a full GUID, not a LINEAGENTGROUPID. The two handles before it must total 16
// bytes to reach the asserted size of 36 with the 16 + 4 bytes that follow.
struct LINEAGENTSESSIONENTRY {
    HAGENTSESSION hAgentSession;
    HAGENT hAgent;
    GUID GroupID;
    DWORD dwWorkingAddressID;
};

struct LINEAGENTSESSIONLIST {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwNumEntries;
    DWORD dwListSize;
    DWORD dwListOffset;
};

struct LINEQUEUEENTRY {
    DWORD dwQueueID;
    DWORD dwNameSize;
    DWORD dwNameOffset;
};

struct LINEQUEUELIST {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwNumEntries;
    DWORD dwListSize;
    DWORD dwListOffset;
};

// Thirteen DWORDs make 52 bytes. It has the self-sizing header but no Size/Offset pair.
struct LINEQUEUEINFO {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwMeasurementPeriod;
    DWORD dwTotalCallsQueued;
    DWORD dwCurrentCallsQueued;
    DWORD dwTotalCallsAbandoned;
    DWORD dwTotalCallsFlowedIn;
    DWORD dwTotalCallsFlowedOut;
    DWORD dwLongestEverWaitTime;
    DWORD dwCurrentLongestWaitTime;
    DWORD dwAverageWaitTime;
    DWORD dwFinalDisposition;
};

// ---- Dialing location (lineGetTranslateCaps, lineGetCountry) ----------------------------------

struct LINETRANSLATECAPS {
    // lineGetTranslateCapsA fills this. The location array has its count at 12 and its pair at
    // 16/20; the card array has its count at 28 and its pair at 32/36.
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwNumLocations;
    DWORD dwLocationListSize;
    DWORD dwLocationListOffset;
    DWORD dwCurrentLocationID;
    DWORD dwNumCards;
    DWORD dwCardListSize;
    DWORD dwCardListOffset;
    DWORD dwCurrentPreferredCardID;
};

// Sixty-eight bytes per location entry; the 1.4 fields start at 28 with dwLocalAccessCodeSize.
struct LINELOCATIONENTRY {
    DWORD dwPermanentLocationID;
    DWORD dwLocationNameSize;
    DWORD dwLocationNameOffset;
    DWORD dwCountryCode;
    DWORD dwCityCodeSize;
    DWORD dwCityCodeOffset;
    DWORD dwPreferredCardID;
    DWORD dwLocalAccessCodeSize;  // 1.4
    DWORD dwLocalAccessCodeOffset;
    DWORD dwLongDistanceAccessCodeSize;
    DWORD dwLongDistanceAccessCodeOffset;
    DWORD dwTollPrefixListSize;
    DWORD dwTollPrefixListOffset;
    DWORD dwCountryID;
    DWORD dwOptions;
    DWORD dwCancelCallWaitingSize;
    DWORD dwCancelCallWaitingOffset;
};

// Forty-four bytes per card entry; the 1.4 part begins with dwCardNumberDigits at 12.
struct LINECARDENTRY {
    DWORD dwPermanentCardID;
    DWORD dwCardNameSize;
    DWORD dwCardNameOffset;
    DWORD dwCardNumberDigits;  // 1.4
    DWORD dwSameAreaRuleSize;
    DWORD dwSameAreaRuleOffset;
    DWORD dwLongDistanceRuleSize;
    DWORD dwLongDistanceRuleOffset;
    DWORD dwInternationalRuleSize;
    DWORD dwInternationalRuleOffset;
    DWORD dwOptions;
};

// Twenty-four bytes, with the same six-field header shape as LINEPROVIDERLIST, so
// dwCountryListOffset is at 20.
struct LINECOUNTRYLIST {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwNumCountries;
    DWORD dwCountryListSize;
    DWORD dwCountryListOffset;
};

struct LINECOUNTRYENTRY {
    DWORD dwCountryID;
    DWORD dwCountryCode;
    // dwNextCountryID sits at 8. The country name and the three rule texts follow as Size/Offset
    // pairs from 12 to 40.
    DWORD dwNextCountryID;
    DWORD dwCountryNameSize;
    DWORD dwCountryNameOffset;
    DWORD dwSameAreaRuleSize;
    DWORD dwSameAreaRuleOffset;
    DWORD dwLongDistanceRuleSize;
    DWORD dwLongDistanceRuleOffset;
    DWORD dwInternationalRuleSize;
    DWORD dwInternationalRuleOffset;
};

// ---- Phones -----------------------------------------------------------------------------------

struct PHONECAPS {
    // Forty-five DWORDs make 180 bytes, then the 2.2 GUID brings the size to 196. The 2.0 part
    // begins at 144 with dwDeviceClassesSize.
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwProviderInfoSize;
    DWORD dwProviderInfoOffset;
    DWORD dwPhoneInfoSize;
    DWORD dwPhoneInfoOffset;
    DWORD dwPermanentPhoneID;
    DWORD dwPhoneNameSize;
    DWORD dwPhoneNameOffset;
    DWORD dwStringFormat;
    DWORD dwPhoneStates;
    DWORD dwHookSwitchDevs;
    DWORD dwHandsetHookSwitchModes;
    DWORD dwSpeakerHookSwitchModes;
    DWORD dwHeadsetHookSwitchModes;
    DWORD dwVolumeFlags;
    DWORD dwGainFlags;
    DWORD dwDisplayNumRows;
    DWORD dwDisplayNumColumns;
    DWORD dwNumRingModes;
    DWORD dwNumButtonLamps;
    DWORD dwButtonModesSize;
    DWORD dwButtonModesOffset;
    DWORD dwButtonFunctionsSize;
    DWORD dwButtonFunctionsOffset;
    DWORD dwLampModesSize;
    DWORD dwLampModesOffset;
    DWORD dwNumSetData;
    DWORD dwSetDataSize;
    DWORD dwSetDataOffset;
    DWORD dwNumGetData;
    DWORD dwGetDataSize;
    DWORD dwGetDataOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwDeviceClassesSize;  // 2.0
    DWORD dwDeviceClassesOffset;
    DWORD dwPhoneFeatures;
    DWORD dwSettableHandsetHookSwitchModes;
    DWORD dwSettableSpeakerHookSwitchModes;
    DWORD dwSettableHeadsetHookSwitchModes;
    DWORD dwMonitoredHandsetHookSwitchModes;
    DWORD dwMonitoredSpeakerHookSwitchModes;
    DWORD dwMonitoredHeadsetHookSwitchModes;
    GUID PermanentPhoneGuid;  // 2.2
};

struct PHONESTATUS {
    // Twenty-six DWORDs make 104 bytes; dwPhoneFeatures at 100 is the 2.0 tail.
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwStatusFlags;
    DWORD dwNumOwners;
    DWORD dwNumMonitors;
    DWORD dwRingMode;
    DWORD dwRingVolume;
    DWORD dwHandsetHookSwitchMode;
    DWORD dwHandsetVolume;
    DWORD dwHandsetGain;
    DWORD dwSpeakerHookSwitchMode;
    DWORD dwSpeakerVolume;
    DWORD dwSpeakerGain;
    DWORD dwHeadsetHookSwitchMode;
    DWORD dwHeadsetVolume;
    DWORD dwHeadsetGain;
    DWORD dwDisplaySize;
    DWORD dwDisplayOffset;
    DWORD dwLampModesSize;
    DWORD dwLampModesOffset;
    DWORD dwOwnerNameSize;
    DWORD dwOwnerNameOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwPhoneFeatures;  // 2.0
};

// Ten DWORDs make 40 bytes; the 1.4 dwButtonState at 36 is the last field.
struct PHONEBUTTONINFO {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwButtonMode;
    DWORD dwButtonFunction;
    DWORD dwButtonTextSize;
    DWORD dwButtonTextOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwButtonState;  // 1.4
};

#pragma pack(pop)

// LINE_CREATEDIALOGINSTANCE's dwParam1: the provider names its instance and the user-interface
// library; TAPI writes its own handle for the instance into htDlgInst.
struct TUISPICREATEDIALOGINSTANCEPARAMS {
    // Declared after pack(pop), so this structure uses the compiler's default alignment. Its
    // pointer members make its size differ between 32-bit and 64-bit builds, and no size is
    // asserted for it.
    DRV_REQUESTID dwRequestID;
    HDRVDIALOGINSTANCE hdDlgInst;
    HTAPIDIALOGINSTANCE htDlgInst;
    LPCWSTR lpszUIDLLName;
    LPVOID lpParams;
    DWORD dwSize;
};

// Sizes TAPI hosts rely on.
static_assert(sizeof(SYSTEMTIME) == 16);
// Adding, removing or widening a field in any structure above changes at least one of these
// numbers, so the build stops instead of compiling a shifted layout.
static_assert(sizeof(VARSTRING) == 24);
static_assert(sizeof(LINEDIALPARAMS) == 16);
static_assert(sizeof(LINEEXTENSIONID) == 16);
static_assert(sizeof(PHONEEXTENSIONID) == 16);
static_assert(sizeof(LINETERMCAPS) == 12);
static_assert(sizeof(LINEDEVCAPS) == 292);
// Thirty-nine DWORDs come before MinDialParams: 39 × 4 = 156.
static_assert(offsetof(LINEDEVCAPS, MinDialParams) == 156);
static_assert(offsetof(LINEDEVCAPS, dwLineFeatures) == 236);
// 252 = 236 + 4 × 4: dwLineFeatures, dwSettableDevStatus and the device-class pair lie between the
// two.
static_assert(offsetof(LINEDEVCAPS, PermanentLineGuid) == 252);
static_assert(sizeof(LINEDEVSTATUS) == 88);
static_assert(sizeof(LINEADDRESSCAPS) == 228);
static_assert(offsetof(LINEADDRESSCAPS, dwAddressFeatures) == 176);
static_assert(sizeof(LINEADDRESSSTATUS) == 64);
static_assert(sizeof(LINECALLINFO) == 344);
// Sixteen DWORDs come before the embedded DialParams: 16 × 4 = 64.
static_assert(offsetof(LINECALLINFO, DialParams) == 64);
static_assert(offsetof(LINECALLINFO, dwCallTreatment) == 296);
static_assert(sizeof(LINECALLSTATUS) == 56);
// Forty-eight bytes of leading fields and DialParams, then 33 DWORDs: 48 + 132 = 180.
static_assert(sizeof(LINECALLPARAMS) == 180);
static_assert(offsetof(LINECALLPARAMS, dwPredictiveAutoTransferStates) == 112);
static_assert(sizeof(LINEMEDIACONTROLDIGIT) == 12);
static_assert(sizeof(LINEMEDIACONTROLMEDIA) == 12);
static_assert(sizeof(LINEMEDIACONTROLTONE) == 24);
static_assert(sizeof(LINEMEDIACONTROLCALLSTATE) == 8);
static_assert(sizeof(LINEGENERATETONE) == 16);
static_assert(sizeof(LINEMONITORTONE) == 20);
// Thirty-two bytes, which is also the stride of LINEFORWARDLIST's entries.
static_assert(sizeof(LINEFORWARD) == 32);
static_assert(sizeof(LINECALLHUBTRACKINGINFO) == 20);
// ReadProviderList uses these two sizes directly: it rejects a buffer under 24 bytes and steps
// through entries 12 bytes at a time.
static_assert(sizeof(LINEPROVIDERENTRY) == 12);
static_assert(sizeof(LINEPROVIDERLIST) == 24);
static_assert(sizeof(LINEAGENTCAPS) == 72);
static_assert(sizeof(LINEAGENTGROUPENTRY) == 24);
static_assert(sizeof(LINEAGENTGROUPLIST) == 24);
static_assert(sizeof(LINEAGENTSTATUS) == 56);
static_assert(sizeof(LINEAGENTACTIVITYENTRY) == 12);
static_assert(sizeof(LINEAGENTINFO) == 56);
static_assert(sizeof(LINEQUEUEINFO) == 52);
// This assertion shows that pack(4) took effect: the double is at 20, not at 24.
static_assert(offsetof(LINEAGENTSESSIONINFO, dateSessionStartTime) == 20);
static_assert(sizeof(LINEAGENTSESSIONINFO) == 76);
// 36 = 16 bytes of handles + 16 for the GUID + 4 for dwWorkingAddressID.
static_assert(sizeof(LINEAGENTSESSIONENTRY) == 36);
static_assert(sizeof(LINETRANSLATECAPS) == 44);
static_assert(sizeof(LINELOCATIONENTRY) == 68);
static_assert(sizeof(LINECARDENTRY) == 44);
static_assert(sizeof(LINECOUNTRYLIST) == 24);
static_assert(sizeof(LINECOUNTRYENTRY) == 44);
// One hundred eighty bytes of DWORDs plus the 16-byte PermanentPhoneGuid.
static_assert(sizeof(PHONECAPS) == 196);
static_assert(sizeof(PHONESTATUS) == 104);
// Ten DWORDs, 10 × 4 = 40, including the 1.4 dwButtonState.
static_assert(sizeof(PHONEBUTTONINFO) == 40);
