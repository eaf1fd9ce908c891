// The TSPI functions the framework implements beyond the provider library's exports
// (tapi/TspiExportList.h). The provider library keeps them hidden; a provider library built
// with every framework export (vx_add_provider_library ... FRAMEWORK_EXPORTS) exports them, and
// its exported-function mask, and so its capabilities, grow with them. A host resolves them
// when present and goes on without them.
//
// VX_FRAMEWORK_EXPORTS(X) expands X(return type, host member name, exported name, (parameters))
// once per function, in byte-wise alphabetical order. Each entry starts on its own line with
// "X(" and names the function on that line: the build reads the names from here.
#pragma once

// clang-format off
#define VX_FRAMEWORK_EXPORTS(X)                                                                   \
    X(LONG, lineCloseMSPInstance, TSPI_lineCloseMSPInstance, (HDRVMSPLINE hdMSPLine))             \
    X(LONG, lineCompleteCall, TSPI_lineCompleteCall,                                              \
      (DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPDWORD lpdwCompletionID,                      \
       DWORD dwCompletionMode, DWORD dwMessageID))                                                \
    X(LONG, lineCreateMSPInstance, TSPI_lineCreateMSPInstance,                                    \
      (HDRVLINE hdLine, DWORD dwAddressID, HTAPIMSPLINE htMSPLine, HDRVMSPLINE* lphdMSPLine))     \
    X(LONG, lineDevSpecific, TSPI_lineDevSpecific,                                                \
      (DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID, HDRVCALL hdCall,            \
       LPVOID lpParams, DWORD dwSize))                                                            \
    X(LONG, lineDevSpecificFeature, TSPI_lineDevSpecificFeature,                                  \
      (DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwFeature, LPVOID lpParams,              \
       DWORD dwSize))                                                                             \
    X(LONG, lineForward, TSPI_lineForward,                                                        \
      (DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD bAllAddresses, DWORD dwAddressID,        \
       const LINEFORWARDLIST* lpForwardList, DWORD dwNumRingsNoAnswer, HTAPICALL htConsultCall,   \
       LPHDRVCALL lphdConsultCall, const LINECALLPARAMS* lpCallParams))                           \
    X(LONG, lineGetCallHubTracking, TSPI_lineGetCallHubTracking,                                  \
      (HDRVLINE hdLine, LINECALLHUBTRACKINGINFO* lpTrackingInfo))                                 \
    X(LONG, lineMSPIdentify, TSPI_lineMSPIdentify, (DWORD dwDeviceID, GUID* pCLSID))              \
    X(LONG, lineSetCallHubTracking, TSPI_lineSetCallHubTracking,                                  \
      (HDRVLINE hdLine, LINECALLHUBTRACKINGINFO* lpTrackingInfo))                                 \
    X(LONG, lineSetLineDevStatus, TSPI_lineSetLineDevStatus,                                      \
      (DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwStatusToChange, DWORD fStatus))        \
    X(LONG, lineSetMediaControl, TSPI_lineSetMediaControl,                                        \
      (HDRVLINE hdLine, DWORD dwAddressID, HDRVCALL hdCall, DWORD dwSelect,                       \
       const LINEMEDIACONTROLDIGIT* lpDigitList, DWORD dwDigitNumEntries,                         \
       const LINEMEDIACONTROLMEDIA* lpMediaList, DWORD dwMediaNumEntries,                         \
       const LINEMEDIACONTROLTONE* lpToneList, DWORD dwToneNumEntries,                            \
       const LINEMEDIACONTROLCALLSTATE* lpCallStateList, DWORD dwCallStateNumEntries))            \
    X(LONG, lineSetTerminal, TSPI_lineSetTerminal,                                                \
      (DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID, HDRVCALL hdCall,            \
       DWORD dwSelect, DWORD dwTerminalModes, DWORD dwTerminalID, DWORD bEnable))                 \
    X(LONG, lineSetupConference, TSPI_lineSetupConference,                                        \
      (DRV_REQUESTID dwRequestID, HDRVCALL hdCall, HDRVLINE hdLine, HTAPICALL htConfCall,         \
       LPHDRVCALL lphdConfCall, HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,              \
       DWORD dwNumParties, const LINECALLPARAMS* lpCallParams))                                   \
    X(LONG, lineSetupTransfer, TSPI_lineSetupTransfer,                                            \
      (DRV_REQUESTID dwRequestID, HDRVCALL hdCall, HTAPICALL htConsultCall,                       \
       LPHDRVCALL lphdConsultCall, const LINECALLPARAMS* lpCallParams))                           \
    X(LONG, lineUncompleteCall, TSPI_lineUncompleteCall,                                          \
      (DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwCompletionID))                         \
    X(LONG, providerFreeDialogInstance, TSPI_providerFreeDialogInstance,                          \
      (HDRVDIALOGINSTANCE hdDlgInst))
// clang-format on
