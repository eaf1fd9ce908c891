// Message numbers of TAPI's line and phone events (the dwMsg of LINEEVENT and PHONEEVENT).
#pragma once

#include "platform/Types.h"

// Line and phone messages share one sequence, 0 to 34 with no gaps, so dwMsg alone names the
// message whichever kind of device sent it.
inline constexpr DWORD LINE_ADDRESSSTATE = 0;
inline constexpr DWORD LINE_CALLINFO = 1;
inline constexpr DWORD LINE_CALLSTATE = 2;
inline constexpr DWORD LINE_CLOSE = 3;
inline constexpr DWORD LINE_DEVSPECIFIC = 4;
inline constexpr DWORD LINE_DEVSPECIFICFEATURE = 5;
inline constexpr DWORD LINE_GATHERDIGITS = 6;
inline constexpr DWORD LINE_GENERATE = 7;
inline constexpr DWORD LINE_LINEDEVSTATE = 8;
inline constexpr DWORD LINE_MONITORDIGITS = 9;
inline constexpr DWORD LINE_MONITORMEDIA = 10;
inline constexpr DWORD LINE_MONITORTONE = 11;
inline constexpr DWORD LINE_REPLY = 12;
inline constexpr DWORD LINE_REQUEST = 13;
// The phone messages sit inside the same numbering: PHONE_BUTTON is 14, right after LINE_REQUEST.
inline constexpr DWORD PHONE_BUTTON = 14;
inline constexpr DWORD PHONE_CLOSE = 15;
inline constexpr DWORD PHONE_DEVSPECIFIC = 16;
inline constexpr DWORD PHONE_REPLY = 17;
inline constexpr DWORD PHONE_STATE = 18;
// From 19 on, line and phone values alternate again (phone at 20 and 26), so no range test
// separates line messages from phone ones; compare exact values.
inline constexpr DWORD LINE_CREATE = 19;
inline constexpr DWORD PHONE_CREATE = 20;
inline constexpr DWORD LINE_AGENTSPECIFIC = 21;
inline constexpr DWORD LINE_AGENTSTATUS = 22;
inline constexpr DWORD LINE_APPNEWCALL = 23;
inline constexpr DWORD LINE_PROXYREQUEST = 24;
inline constexpr DWORD LINE_REMOVE = 25;
inline constexpr DWORD PHONE_REMOVE = 26;
inline constexpr DWORD LINE_AGENTSESSIONSTATUS = 27;
inline constexpr DWORD LINE_QUEUESTATUS = 28;
inline constexpr DWORD LINE_AGENTSTATUSEX = 29;
inline constexpr DWORD LINE_GROUPSTATUS = 30;
inline constexpr DWORD LINE_PROXYSTATUS = 31;
inline constexpr DWORD LINE_APPNEWCALLHUB = 32;
inline constexpr DWORD LINE_CALLHUBCLOSE = 33;
inline constexpr DWORD LINE_DEVSPECIFICEX = 34;

// Messages that only pass between a provider and TAPI.
inline constexpr DWORD TSPI_MESSAGE_BASE = 500;
// Provider-only messages start at 500, well clear of 0 to 34: LINE_QOSINFO is 500 + 6 = 506.
inline constexpr DWORD LINE_NEWCALL = TSPI_MESSAGE_BASE;
inline constexpr DWORD LINE_CALLDEVSPECIFIC = TSPI_MESSAGE_BASE + 1;
inline constexpr DWORD LINE_CALLDEVSPECIFICFEATURE = TSPI_MESSAGE_BASE + 2;
inline constexpr DWORD LINE_CREATEDIALOGINSTANCE = TSPI_MESSAGE_BASE + 3;
inline constexpr DWORD LINE_SENDDIALOGINSTANCEDATA = TSPI_MESSAGE_BASE + 4;
inline constexpr DWORD LINE_SENDMSPDATA = TSPI_MESSAGE_BASE + 5;
inline constexpr DWORD LINE_QOSINFO = TSPI_MESSAGE_BASE + 6;
