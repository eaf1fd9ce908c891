// The partner calls of the requests that name a second call: conference and transfer requests
// answer for those calls too when a call's requests are completed or cancelled.
#pragma once

#include "framework/CTSPIConnection.h"

class CTSPICallAppearance;
class CTSPIRequest;

// Whether `request` (of a type that matched) belongs to `call` as its partner rather than its
// own call:
// - lineAddToConference: the consultation call joining the conference;
// - lineCompleteTransfer: the consultation call;
// - lineSetupConference: the call the conference is set up from, whose conference and
//   consultation call then go IDLE (left in `followUps`); for the consultation call the answer
//   is no, and the conference and consultation call are detached from each other (in
//   `followUps`) and the request forgets the consultation call;
// - lineSetupTransfer: never, but the request forgets the consultation call;
// - every other type: never.
// Runs under the connection's lock: it only reads and changes the request and takes references.
bool MatchesAsPartner(CTSPIRequest& request, CTSPICallAppearance& call,
                      CTSPIConnection::MatchFollowUps& followUps);
