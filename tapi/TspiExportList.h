// The one list of the provider library's exports, in ordinal order (byte-wise alphabetical:
// ordinal 1 GetTraceLevel, 2 SetTraceLevel, 3 to 59 the TSPI functions, 60 TraceOutW). The
// prototypes (tapi/Tspi.h), the host's table of resolved exports (tapi/host/TspiExports.h), the
// list of names (tapi/TspiExportNames.h) and the provider library's version script (made by
// CMake from this file) all come from it, so they cannot disagree.
//
// VX_PROVIDER_EXPORTS(X) expands X(return type, host member name, exported name, (parameters))
// once per export. Each entry starts on its own line with "X(" and names the export on that
// line: the build reads the names from here.
#pragma once

// clang-format off
#define VX_PROVIDER_EXPORTS(X)                                                                    \
    X(DWORD, getTraceLevel, GetTraceLevel, (void))                                                \
    X(void, setTraceLevel, SetTraceLevel, (DWORD dwLevel))                                        \
    X(LONG, lineAgentSpecific, TSPI_lineAgentSpecific,                                            \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwAddressID,                            \
       DWORD dwAgentExtensionIDIndex, LPVOID lpParams, DWORD dwSize))                             \
    X(LONG, lineAnswer, TSPI_lineAnswer,                                                          \
      (DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCSTR lpsUserUserInfo, DWORD dwSize))         \
    X(LONG, lineClose, TSPI_lineClose, (HDRVLINE hdLine))                                         \
    X(LONG, lineCloseCall, TSPI_lineCloseCall, (HDRVCALL hdCall))                                 \
    X(LONG, lineConditionalMediaDetection, TSPI_lineConditionalMediaDetection,                    \
      (HDRVLINE hdLine, DWORD dwMediaModes, const LINECALLPARAMS* lpCallParams))                  \
    X(LONG, lineCreateAgent, TSPI_lineCreateAgent,                                                \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, LPHAGENT lphAgent, LPCWSTR lpszMachineName,   \
       LPCWSTR lpszUserName, LPCWSTR lpszAgentID, LPCWSTR lpszAgentPIN))                          \
    X(LONG, lineCreateAgentSession, TSPI_lineCreateAgentSession,                                  \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, LPHAGENTSESSION lphAgentSession,              \
       HAGENT hAgent, LPCWSTR lpszAgentPIN, const GUID* pGroupID, DWORD dwWorkingAddressID))      \
    X(LONG, lineDrop, TSPI_lineDrop,                                                              \
      (DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCSTR lpsUserUserInfo, DWORD dwSize))         \
    X(LONG, lineGetAddressCaps, TSPI_lineGetAddressCaps,                                          \
      (DWORD dwDeviceID, DWORD dwAddressID, DWORD dwTSPIVersion, DWORD dwExtVersion,              \
       LINEADDRESSCAPS* lpAddressCaps))                                                           \
    X(LONG, lineGetAddressID, TSPI_lineGetAddressID,                                              \
      (HDRVLINE hdLine, LPDWORD lpdwAddressID, DWORD dwAddressMode, LPCWSTR lpsAddress,           \
       DWORD dwSize))                                                                             \
    X(LONG, lineGetAddressStatus, TSPI_lineGetAddressStatus,                                      \
      (HDRVLINE hdLine, DWORD dwAddressID, LINEADDRESSSTATUS* lpAddressStatus))                   \
    X(LONG, lineGetAgentActivityList, TSPI_lineGetAgentActivityList,                              \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwAddressID,                            \
       LINEAGENTACTIVITYLIST* lpAgentActivityList))                                               \
    X(LONG, lineGetAgentCaps, TSPI_lineGetAgentCaps,                                              \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwAddressID,                            \
       LINEAGENTCAPS* lpAgentCaps))                                                               \
    X(LONG, lineGetAgentGroupList, TSPI_lineGetAgentGroupList,                                    \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwAddressID,                            \
       LINEAGENTGROUPLIST* lpAgentGroupList))                                                     \
    X(LONG, lineGetAgentInfo, TSPI_lineGetAgentInfo,                                              \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, HAGENT hAgent, LINEAGENTINFO* lpAgentInfo))   \
    X(LONG, lineGetAgentSessionInfo, TSPI_lineGetAgentSessionInfo,                                \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, HAGENTSESSION hAgentSession,                  \
       LINEAGENTSESSIONINFO* lpAgentSessionInfo))                                                 \
    X(LONG, lineGetAgentSessionList, TSPI_lineGetAgentSessionList,                                \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, HAGENT hAgent,                                \
       LINEAGENTSESSIONLIST* lpAgentSessionList))                                                 \
    X(LONG, lineGetAgentStatus, TSPI_lineGetAgentStatus,                                          \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwAddressID,                            \
       LINEAGENTSTATUS* lpAgentStatus))                                                           \
    X(LONG, lineGetCallAddressID, TSPI_lineGetCallAddressID,                                      \
      (HDRVCALL hdCall, LPDWORD lpdwAddressID))                                                   \
    X(LONG, lineGetCallInfo, TSPI_lineGetCallInfo, (HDRVCALL hdCall, LINECALLINFO* lpCallInfo))   \
    X(LONG, lineGetCallStatus, TSPI_lineGetCallStatus,                                            \
      (HDRVCALL hdCall, LINECALLSTATUS* lpCallStatus))                                            \
    X(LONG, lineGetDevCaps, TSPI_lineGetDevCaps,                                                  \
      (DWORD dwDeviceID, DWORD dwTSPIVersion, DWORD dwExtVersion, LINEDEVCAPS* lpLineDevCaps))    \
    X(LONG, lineGetGroupList, TSPI_lineGetGroupList,                                              \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, LINEAGENTGROUPLIST* lpGroupList))             \
    X(LONG, lineGetID, TSPI_lineGetID,                                                            \
      (HDRVLINE hdLine, DWORD dwAddressID, HDRVCALL hdCall, DWORD dwSelect,                       \
       VARSTRING* lpDeviceID, LPCWSTR lpszDeviceClass, HANDLE hTargetProcess))                    \
    X(LONG, lineGetLineDevStatus, TSPI_lineGetLineDevStatus,                                      \
      (HDRVLINE hdLine, LINEDEVSTATUS* lpLineDevStatus))                                          \
    X(LONG, lineGetNumAddressIDs, TSPI_lineGetNumAddressIDs,                                      \
      (HDRVLINE hdLine, LPDWORD lpdwNumAddressIDs))                                               \
    X(LONG, lineGetQueueInfo, TSPI_lineGetQueueInfo,                                              \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwQueueID,                              \
       LINEQUEUEINFO* lpQueueInfo))                                                               \
    X(LONG, lineGetQueueList, TSPI_lineGetQueueList,                                              \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, const GUID* pGroupID,                         \
       LINEQUEUELIST* lpQueueList))                                                               \
    X(LONG, lineHold, TSPI_lineHold, (DRV_REQUESTID dwRequestID, HDRVCALL hdCall))                \
    X(LONG, lineMakeCall, TSPI_lineMakeCall,                                                      \
      (DRV_REQUESTID dwRequestID, HDRVLINE hdLine, HTAPICALL htCall, LPHDRVCALL lphdCall,         \
       LPCWSTR lpszDestAddress, DWORD dwCountryCode, const LINECALLPARAMS* lpCallParams))         \
    X(LONG, lineMonitorMedia, TSPI_lineMonitorMedia, (HDRVCALL hdCall, DWORD dwMediaModes))       \
    X(LONG, lineNegotiateTSPIVersion, TSPI_lineNegotiateTSPIVersion,                              \
      (DWORD dwDeviceID, DWORD dwLowVersion, DWORD dwHighVersion, LPDWORD lpdwTSPIVersion))       \
    X(LONG, lineOpen, TSPI_lineOpen,                                                              \
      (DWORD dwDeviceID, HTAPILINE htLine, LPHDRVLINE lphdLine, DWORD dwTSPIVersion,              \
       LINEEVENT lpfnEventProc))                                                                  \
    X(LONG, linePickup, TSPI_linePickup,                                                          \
      (DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID, HTAPICALL htCall,           \
       LPHDRVCALL lphdCall, LPCWSTR lpszDestAddress, LPCWSTR lpszGroupID))                        \
    X(LONG, lineSetAgentActivity, TSPI_lineSetAgentActivity,                                      \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwAddressID, DWORD dwActivityID))       \
    X(LONG, lineSetAgentGroup, TSPI_lineSetAgentGroup,                                            \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwAddressID,                            \
       LINEAGENTGROUPLIST* lpAgentGroupList))                                                     \
    X(LONG, lineSetAgentMeasurementPeriod, TSPI_lineSetAgentMeasurementPeriod,                    \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, HAGENT hAgent, DWORD dwMeasurementPeriod))    \
    X(LONG, lineSetAgentSessionState, TSPI_lineSetAgentSessionState,                              \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, HAGENTSESSION hAgentSession,                  \
       DWORD dwAgentSessionState, DWORD dwNextAgentSessionState))                                 \
    X(LONG, lineSetAgentState, TSPI_lineSetAgentState,                                            \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwAddressID, DWORD dwAgentState,        \
       DWORD dwNextAgentState))                                                                   \
    X(LONG, lineSetAgentStateEx, TSPI_lineSetAgentStateEx,                                        \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, HAGENT hAgent, DWORD dwAgentState,            \
       DWORD dwNextAgentState))                                                                   \
    X(LONG, lineSetAppSpecific, TSPI_lineSetAppSpecific, (HDRVCALL hdCall, DWORD dwAppSpecific))  \
    X(LONG, lineSetCallData, TSPI_lineSetCallData,                                                \
      (DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPVOID lpCallData, DWORD dwSize))              \
    X(LONG, lineSetCallParams, TSPI_lineSetCallParams,                                            \
      (DRV_REQUESTID dwRequestID, HDRVCALL hdCall, DWORD dwBearerMode, DWORD dwMinRate,           \
       DWORD dwMaxRate, const LINEDIALPARAMS* lpDialParams))                                      \
    X(LONG, lineSetCurrentLocation, TSPI_lineSetCurrentLocation, (DWORD dwLocation))              \
    X(LONG, lineSetDefaultMediaDetection, TSPI_lineSetDefaultMediaDetection,                      \
      (HDRVLINE hdLine, DWORD dwMediaModes))                                                      \
    X(LONG, lineSetMediaMode, TSPI_lineSetMediaMode, (HDRVCALL hdCall, DWORD dwMediaMode))        \
    X(LONG, lineSetQueueMeasurementPeriod, TSPI_lineSetQueueMeasurementPeriod,                    \
      (DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwQueueID, DWORD dwMeasurementPeriod))  \
    X(LONG, lineSetStatusMessages, TSPI_lineSetStatusMessages,                                    \
      (HDRVLINE hdLine, DWORD dwLineStates, DWORD dwAddressStates))                               \
    X(LONG, lineUnhold, TSPI_lineUnhold, (DRV_REQUESTID dwRequestID, HDRVCALL hdCall))            \
    X(LONG, providerConfig, TSPI_providerConfig, (HWND hwndOwner, DWORD dwPermanentProviderID))   \
    X(LONG, providerEnumDevices, TSPI_providerEnumDevices,                                        \
      (DWORD dwPermanentProviderID, LPDWORD lpdwNumLines, LPDWORD lpdwNumPhones,                  \
       HPROVIDER hProvider, LINEEVENT lpfnLineCreateProc, PHONEEVENT lpfnPhoneCreateProc))        \
    X(LONG, providerGenericDialogData, TSPI_providerGenericDialogData,                            \
      (DWORD_PTR dwObjectID, DWORD dwObjectType, LPVOID lpParams, DWORD dwSize))                  \
    X(LONG, providerInit, TSPI_providerInit,                                                      \
      (DWORD dwTSPIVersion, DWORD dwPermanentProviderID, DWORD dwLineDeviceIDBase,                \
       DWORD dwPhoneDeviceIDBase, DWORD_PTR dwNumLines, DWORD_PTR dwNumPhones,                    \
       ASYNC_COMPLETION lpfnCompletionProc, LPDWORD lpdwTSPIOptions))                             \
    X(LONG, providerInstall, TSPI_providerInstall,                                                \
      (HWND hwndOwner, DWORD dwPermanentProviderID))                                              \
    X(LONG, providerRemove, TSPI_providerRemove, (HWND hwndOwner, DWORD dwPermanentProviderID))   \
    X(LONG, providerShutdown, TSPI_providerShutdown,                                              \
      (DWORD dwTSPIVersion, DWORD dwPermanentProviderID))                                         \
    X(LONG, providerUIIdentify, TSPI_providerUIIdentify, (LPWSTR lpszUIDLLName))                  \
    X(void, traceOutW, TraceOutW, (LPCWSTR lpszText))
// clang-format on
