// The functions a telephony service provider exports for TAPI (its TSPI functions), plus the
// provider's three trace exports, with the C calling convention and fixed-width arguments.
// A provider defines them; a host resolves them by name and calls them through the matching
// PFN_ pointer types below (tapi/TspiExportNames.h lists the exported names).
#pragma once

#include "tapi/Tapi.h"

// The provider's exports are the only symbols of the provider library that are visible.
#define TSPI_EXPORT __attribute__((visibility("default")))

extern "C" {

// Provider start, enumeration, shut-down and identification.
TSPI_EXPORT LONG TSPI_lineNegotiateTSPIVersion(DWORD dwDeviceID, DWORD dwLowVersion,
                                               DWORD dwHighVersion, LPDWORD lpdwTSPIVersion);
TSPI_EXPORT LONG TSPI_providerEnumDevices(DWORD dwPermanentProviderID, LPDWORD lpdwNumLines,
                                          LPDWORD lpdwNumPhones, HPROVIDER hProvider,
                                          LINEEVENT lpfnLineCreateProc,
                                          PHONEEVENT lpfnPhoneCreateProc);
TSPI_EXPORT LONG TSPI_providerInit(DWORD dwTSPIVersion, DWORD dwPermanentProviderID,
                                   DWORD dwLineDeviceIDBase, DWORD dwPhoneDeviceIDBase,
                                   DWORD_PTR dwNumLines, DWORD_PTR dwNumPhones,
                                   ASYNC_COMPLETION lpfnCompletionProc, LPDWORD lpdwTSPIOptions);
TSPI_EXPORT LONG TSPI_providerShutdown(DWORD dwTSPIVersion, DWORD dwPermanentProviderID);
TSPI_EXPORT LONG TSPI_providerGenericDialogData(DWORD_PTR dwObjectID, DWORD dwObjectType,
                                                LPVOID lpParams, DWORD dwSize);
TSPI_EXPORT LONG TSPI_providerUIIdentify(LPWSTR lpszUIDLLName);
TSPI_EXPORT LONG TSPI_providerConfig(HWND hwndOwner, DWORD dwPermanentProviderID);
TSPI_EXPORT LONG TSPI_providerInstall(HWND hwndOwner, DWORD dwPermanentProviderID);
TSPI_EXPORT LONG TSPI_providerRemove(HWND hwndOwner, DWORD dwPermanentProviderID);
TSPI_EXPORT LONG TSPI_lineSetCurrentLocation(DWORD dwLocation);

// Line devices, by device id.
TSPI_EXPORT LONG TSPI_lineGetDevCaps(DWORD dwDeviceID, DWORD dwTSPIVersion, DWORD dwExtVersion,
                                     LINEDEVCAPS* lpLineDevCaps);
TSPI_EXPORT LONG TSPI_lineGetAddressCaps(DWORD dwDeviceID, DWORD dwAddressID,
                                         DWORD dwTSPIVersion, DWORD dwExtVersion,
                                         LINEADDRESSCAPS* lpAddressCaps);
TSPI_EXPORT LONG TSPI_lineOpen(DWORD dwDeviceID, HTAPILINE htLine, LPHDRVLINE lphdLine,
                               DWORD dwTSPIVersion, LINEEVENT lpfnEventProc);

// Open lines, by driver line handle.
TSPI_EXPORT LONG TSPI_lineClose(HDRVLINE hdLine);
TSPI_EXPORT LONG TSPI_lineConditionalMediaDetection(HDRVLINE hdLine, DWORD dwMediaModes,
                                                    const LINECALLPARAMS* lpCallParams);
TSPI_EXPORT LONG TSPI_lineGetAddressID(HDRVLINE hdLine, LPDWORD lpdwAddressID,
                                       DWORD dwAddressMode, LPCWSTR lpsAddress, DWORD dwSize);
TSPI_EXPORT LONG TSPI_lineGetAddressStatus(HDRVLINE hdLine, DWORD dwAddressID,
                                           LINEADDRESSSTATUS* lpAddressStatus);
TSPI_EXPORT LONG TSPI_lineGetID(HDRVLINE hdLine, DWORD dwAddressID, HDRVCALL hdCall,
                                DWORD dwSelect, VARSTRING* lpDeviceID, LPCWSTR lpszDeviceClass,
                                HANDLE hTargetProcess);
TSPI_EXPORT LONG TSPI_lineGetLineDevStatus(HDRVLINE hdLine, LINEDEVSTATUS* lpLineDevStatus);
TSPI_EXPORT LONG TSPI_lineGetNumAddressIDs(HDRVLINE hdLine, LPDWORD lpdwNumAddressIDs);
TSPI_EXPORT LONG TSPI_lineMakeCall(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, HTAPICALL htCall,
                                   LPHDRVCALL lphdCall, LPCWSTR lpszDestAddress,
                                   DWORD dwCountryCode, const LINECALLPARAMS* lpCallParams);
TSPI_EXPORT LONG TSPI_linePickup(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID,
                                 HTAPICALL htCall, LPHDRVCALL lphdCall, LPCWSTR lpszDestAddress,
                                 LPCWSTR lpszGroupID);
TSPI_EXPORT LONG TSPI_lineSetDefaultMediaDetection(HDRVLINE hdLine, DWORD dwMediaModes);
TSPI_EXPORT LONG TSPI_lineSetStatusMessages(HDRVLINE hdLine, DWORD dwLineStates,
                                            DWORD dwAddressStates);

// Calls, by driver call handle.
TSPI_EXPORT LONG TSPI_lineAnswer(DRV_REQUESTID dwRequestID, HDRVCALL hdCall,
                                 LPCSTR lpsUserUserInfo, DWORD dwSize);
TSPI_EXPORT LONG TSPI_lineCloseCall(HDRVCALL hdCall);
TSPI_EXPORT LONG TSPI_lineDrop(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCSTR lpsUserUserInfo,
                               DWORD dwSize);
TSPI_EXPORT LONG TSPI_lineGetCallAddressID(HDRVCALL hdCall, LPDWORD lpdwAddressID);
TSPI_EXPORT LONG TSPI_lineGetCallInfo(HDRVCALL hdCall, LINECALLINFO* lpCallInfo);
TSPI_EXPORT LONG TSPI_lineGetCallStatus(HDRVCALL hdCall, LINECALLSTATUS* lpCallStatus);
TSPI_EXPORT LONG TSPI_lineHold(DRV_REQUESTID dwRequestID, HDRVCALL hdCall);
TSPI_EXPORT LONG TSPI_lineMonitorMedia(HDRVCALL hdCall, DWORD dwMediaModes);
TSPI_EXPORT LONG TSPI_lineSetAppSpecific(HDRVCALL hdCall, DWORD dwAppSpecific);
TSPI_EXPORT LONG TSPI_lineSetCallData(DRV_REQUESTID dwRequestID, HDRVCALL hdCall,
                                      LPVOID lpCallData, DWORD dwSize);
TSPI_EXPORT LONG TSPI_lineSetCallParams(DRV_REQUESTID dwRequestID, HDRVCALL hdCall,
                                        DWORD dwBearerMode, DWORD dwMinRate, DWORD dwMaxRate,
                                        const LINEDIALPARAMS* lpDialParams);
TSPI_EXPORT LONG TSPI_lineSetMediaMode(HDRVCALL hdCall, DWORD dwMediaMode);
TSPI_EXPORT LONG TSPI_lineUnhold(DRV_REQUESTID dwRequestID, HDRVCALL hdCall);

// Agents and queues, by line device id.
TSPI_EXPORT LONG TSPI_lineAgentSpecific(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                        DWORD dwAddressID, DWORD dwAgentExtensionIDIndex,
                                        LPVOID lpParams, DWORD dwSize);
TSPI_EXPORT LONG TSPI_lineCreateAgent(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                      LPHAGENT lphAgent, LPCWSTR lpszMachineName,
                                      LPCWSTR lpszUserName, LPCWSTR lpszAgentID,
                                      LPCWSTR lpszAgentPIN);
TSPI_EXPORT LONG TSPI_lineCreateAgentSession(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                             LPHAGENTSESSION lphAgentSession, HAGENT hAgent,
                                             LPCWSTR lpszAgentPIN, const GUID* pGroupID,
                                             DWORD dwWorkingAddressID);
TSPI_EXPORT LONG TSPI_lineGetAgentActivityList(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                               DWORD dwAddressID,
                                               LINEAGENTACTIVITYLIST* lpAgentActivityList);
TSPI_EXPORT LONG TSPI_lineGetAgentCaps(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                       DWORD dwAddressID, LINEAGENTCAPS* lpAgentCaps);
TSPI_EXPORT LONG TSPI_lineGetAgentGroupList(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                            DWORD dwAddressID,
                                            LINEAGENTGROUPLIST* lpAgentGroupList);
TSPI_EXPORT LONG TSPI_lineGetAgentInfo(DRV_REQUESTID dwRequestID, DWORD dwDeviceID, HAGENT hAgent,
                                       LINEAGENTINFO* lpAgentInfo);
TSPI_EXPORT LONG TSPI_lineGetAgentSessionInfo(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                              HAGENTSESSION hAgentSession,
                                              LINEAGENTSESSIONINFO* lpAgentSessionInfo);
TSPI_EXPORT LONG TSPI_lineGetAgentSessionList(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                              HAGENT hAgent,
                                              LINEAGENTSESSIONLIST* lpAgentSessionList);
TSPI_EXPORT LONG TSPI_lineGetAgentStatus(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                         DWORD dwAddressID, LINEAGENTSTATUS* lpAgentStatus);
TSPI_EXPORT LONG TSPI_lineGetGroupList(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                       LINEAGENTGROUPLIST* lpGroupList);
TSPI_EXPORT LONG TSPI_lineGetQueueInfo(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                       DWORD dwQueueID, LINEQUEUEINFO* lpQueueInfo);
TSPI_EXPORT LONG TSPI_lineGetQueueList(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                       const GUID* pGroupID, LINEQUEUELIST* lpQueueList);
TSPI_EXPORT LONG TSPI_lineSetAgentActivity(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                           DWORD dwAddressID, DWORD dwActivityID);
TSPI_EXPORT LONG TSPI_lineSetAgentGroup(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                        DWORD dwAddressID, LINEAGENTGROUPLIST* lpAgentGroupList);
TSPI_EXPORT LONG TSPI_lineSetAgentMeasurementPeriod(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                                    HAGENT hAgent, DWORD dwMeasurementPeriod);
TSPI_EXPORT LONG TSPI_lineSetAgentSessionState(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                               HAGENTSESSION hAgentSession,
                                               DWORD dwAgentSessionState,
                                               DWORD dwNextAgentSessionState);
TSPI_EXPORT LONG TSPI_lineSetAgentState(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                        DWORD dwAddressID, DWORD dwAgentState,
                                        DWORD dwNextAgentState);
TSPI_EXPORT LONG TSPI_lineSetAgentStateEx(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                          HAGENT hAgent, DWORD dwAgentState,
                                          DWORD dwNextAgentState);
TSPI_EXPORT LONG TSPI_lineSetQueueMeasurementPeriod(DRV_REQUESTID dwRequestID, DWORD dwDeviceID,
                                                    DWORD dwQueueID, DWORD dwMeasurementPeriod);

// Trace: the current trace level (a bit mask; 0xFFFFFFFF follows the registry value
// DebugLevel), and a finished UTF-16 line for the trace sink, NUL-terminated.
TSPI_EXPORT DWORD GetTraceLevel(void);
TSPI_EXPORT void SetTraceLevel(DWORD dwLevel);
TSPI_EXPORT void TraceOutW(LPCWSTR lpszText);

}  // extern "C"

// Pointer types with which a host calls the exports it resolved by name.
using PFN_TSPI_lineNegotiateTSPIVersion = decltype(&TSPI_lineNegotiateTSPIVersion);
using PFN_TSPI_providerEnumDevices = decltype(&TSPI_providerEnumDevices);
using PFN_TSPI_providerInit = decltype(&TSPI_providerInit);
using PFN_TSPI_providerShutdown = decltype(&TSPI_providerShutdown);
using PFN_TSPI_providerGenericDialogData = decltype(&TSPI_providerGenericDialogData);
using PFN_TSPI_providerUIIdentify = decltype(&TSPI_providerUIIdentify);
using PFN_TSPI_providerConfig = decltype(&TSPI_providerConfig);
using PFN_TSPI_providerInstall = decltype(&TSPI_providerInstall);
using PFN_TSPI_providerRemove = decltype(&TSPI_providerRemove);
using PFN_TSPI_lineSetCurrentLocation = decltype(&TSPI_lineSetCurrentLocation);
using PFN_TSPI_lineGetDevCaps = decltype(&TSPI_lineGetDevCaps);
using PFN_TSPI_lineGetAddressCaps = decltype(&TSPI_lineGetAddressCaps);
using PFN_TSPI_lineOpen = decltype(&TSPI_lineOpen);
using PFN_TSPI_lineClose = decltype(&TSPI_lineClose);
using PFN_TSPI_lineConditionalMediaDetection = decltype(&TSPI_lineConditionalMediaDetection);
using PFN_TSPI_lineGetAddressID = decltype(&TSPI_lineGetAddressID);
using PFN_TSPI_lineGetAddressStatus = decltype(&TSPI_lineGetAddressStatus);
using PFN_TSPI_lineGetID = decltype(&TSPI_lineGetID);
using PFN_TSPI_lineGetLineDevStatus = decltype(&TSPI_lineGetLineDevStatus);
using PFN_TSPI_lineGetNumAddressIDs = decltype(&TSPI_lineGetNumAddressIDs);
using PFN_TSPI_lineMakeCall = decltype(&TSPI_lineMakeCall);
using PFN_TSPI_linePickup = decltype(&TSPI_linePickup);
using PFN_TSPI_lineSetDefaultMediaDetection = decltype(&TSPI_lineSetDefaultMediaDetection);
using PFN_TSPI_lineSetStatusMessages = decltype(&TSPI_lineSetStatusMessages);
using PFN_TSPI_lineAnswer = decltype(&TSPI_lineAnswer);
using PFN_TSPI_lineCloseCall = decltype(&TSPI_lineCloseCall);
using PFN_TSPI_lineDrop = decltype(&TSPI_lineDrop);
using PFN_TSPI_lineGetCallAddressID = decltype(&TSPI_lineGetCallAddressID);
using PFN_TSPI_lineGetCallInfo = decltype(&TSPI_lineGetCallInfo);
using PFN_TSPI_lineGetCallStatus = decltype(&TSPI_lineGetCallStatus);
using PFN_TSPI_lineHold = decltype(&TSPI_lineHold);
using PFN_TSPI_lineMonitorMedia = decltype(&TSPI_lineMonitorMedia);
using PFN_TSPI_lineSetAppSpecific = decltype(&TSPI_lineSetAppSpecific);
using PFN_TSPI_lineSetCallData = decltype(&TSPI_lineSetCallData);
using PFN_TSPI_lineSetCallParams = decltype(&TSPI_lineSetCallParams);
using PFN_TSPI_lineSetMediaMode = decltype(&TSPI_lineSetMediaMode);
using PFN_TSPI_lineUnhold = decltype(&TSPI_lineUnhold);
using PFN_TSPI_lineAgentSpecific = decltype(&TSPI_lineAgentSpecific);
using PFN_TSPI_lineCreateAgent = decltype(&TSPI_lineCreateAgent);
using PFN_TSPI_lineCreateAgentSession = decltype(&TSPI_lineCreateAgentSession);
using PFN_TSPI_lineGetAgentActivityList = decltype(&TSPI_lineGetAgentActivityList);
using PFN_TSPI_lineGetAgentCaps = decltype(&TSPI_lineGetAgentCaps);
using PFN_TSPI_lineGetAgentGroupList = decltype(&TSPI_lineGetAgentGroupList);
using PFN_TSPI_lineGetAgentInfo = decltype(&TSPI_lineGetAgentInfo);
using PFN_TSPI_lineGetAgentSessionInfo = decltype(&TSPI_lineGetAgentSessionInfo);
using PFN_TSPI_lineGetAgentSessionList = decltype(&TSPI_lineGetAgentSessionList);
using PFN_TSPI_lineGetAgentStatus = decltype(&TSPI_lineGetAgentStatus);
using PFN_TSPI_lineGetGroupList = decltype(&TSPI_lineGetGroupList);
using PFN_TSPI_lineGetQueueInfo = decltype(&TSPI_lineGetQueueInfo);
using PFN_TSPI_lineGetQueueList = decltype(&TSPI_lineGetQueueList);
using PFN_TSPI_lineSetAgentActivity = decltype(&TSPI_lineSetAgentActivity);
using PFN_TSPI_lineSetAgentGroup = decltype(&TSPI_lineSetAgentGroup);
using PFN_TSPI_lineSetAgentMeasurementPeriod = decltype(&TSPI_lineSetAgentMeasurementPeriod);
using PFN_TSPI_lineSetAgentSessionState = decltype(&TSPI_lineSetAgentSessionState);
using PFN_TSPI_lineSetAgentState = decltype(&TSPI_lineSetAgentState);
using PFN_TSPI_lineSetAgentStateEx = decltype(&TSPI_lineSetAgentStateEx);
using PFN_TSPI_lineSetQueueMeasurementPeriod = decltype(&TSPI_lineSetQueueMeasurementPeriod);
using PFN_GetTraceLevel = decltype(&GetTraceLevel);
using PFN_SetTraceLevel = decltype(&SetTraceLevel);
using PFN_TraceOutW = decltype(&TraceOutW);
