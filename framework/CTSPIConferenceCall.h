// The call that stands for a conference.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/CTSPICallAppearance.h"
#include "framework/RefPtr.h"

// A call appearance of call type conference with the list of its member calls, in the order
// they joined, and TAPI's conference requests (prepare-add, add, remove). Members join when they
// reach CONFERENCED or through AddToConference, and leave through RemoveFromConference, by going
// IDLE, or when only one member is left (that one leaves too and takes the address's
// remove-from-conference state). A conference without members is set IDLE.
//
// Lifetime: those of CTSPICallAppearance. The conference holds one reference on each listed
// member, so a member pointer it keeps after the member's address let the call go (a conference
// that went IDLE keeps its list) never points into freed memory. It also notes, with a
// reference, every call made to point at it as its conference owner (members, and the call a
// conference is set up from, which need not ever join), and clears those links when it goes
// IDLE and again when it is destroyed, so no call is left pointing at a freed conference.
//
// Threading: the member list is guarded by the conference's own lock, which, like every call's,
// is a leaf: it is held only to read or change the list, never while a member, the address, the
// line or TAPI is called. Members notify the conference from inside their own state change
// (holding their state-change mutex); the conference's paths take a member's state-change mutex
// only by trying it (RecalcCallFeatures) or, when the last member leaves, by setting that
// member's state after the member left the list, so no two threads ever wait for each other's
// mutex.
class CTSPIConferenceCall : public CTSPICallAppearance {
public:
    // The call features a conference may ever offer: SETCALLDATA, UNHOLD, SWAPHOLD,
    // SETUPTRANSFER, PREPAREADDCONF, HOLD, DROP, COMPLETETRANSF, BLINDTRANSFER.
    static constexpr DWORD kConferenceCallFeatures = 0x8E0108A8u;

    CTSPIConferenceCall();
    ~CTSPIConferenceCall() override;

    // The number of member calls, read under the conference's lock.
    std::size_t GetConferenceCount();
    // Whether the call is a member, read under the conference's lock.
    bool IsConferenceMember(const CTSPICallAppearance* call);
    // The member that joined first, with a reference; empty without members.
    RefPtr<CTSPICallAppearance> GetFirstConferenceMember();
    // The members in the order they joined, each with a reference.
    std::vector<RefPtr<CTSPICallAppearance>> GetConferenceMembers();
    // Whether the address lets the member leave: never (NONE), only the last to join (LAST),
    // or any.
    bool CanRemoveFromConference(const CTSPICallAppearance* call);
    // Takes the call off the list and clears its conference owner. A conference left without
    // members goes IDLE; a conference left with one member lets that one go too, and sets it
    // (when still CONFERENCED) to the address's remove-from-conference state, CONNECTED when
    // that is IDLE. A call that is not a member is ignored. Must be called with no object lock
    // held.
    void RemoveConferenceMember(CTSPICallAppearance* call);
    // Notes a call whose conference owner this conference was made (SetConferenceOwner), so
    // that its link is cleared before this conference goes.
    void NoteOwnedCall(CTSPICallAppearance* call);

    // ---- TAPI's conference requests -----------------------------------------------------------

    // linePrepareAddToConference: a new consultation call on the conference's address, attached
    // to the conference, and its request. The request id with *hdConsultCall set; otherwise
    // LINEERR_OPERATIONUNAVAIL (no PREPAREADDCONF), the call parameters' error,
    // LINEERR_INVALCONFCALLHANDLE (not a conference), LINEERR_CONFERENCEFULL, LINEERR_CALLUNAVAIL
    // or LINEERR_OPERATIONFAILED (refused: the new call is removed again).
    virtual LONG PrepareAddToConference(DRV_REQUESTID requestId, HTAPICALL htConsultCall,
                                        HDRVCALL* hdConsultCall, const LINECALLPARAMS* callParams);
    // lineAddToConference with the call to add: the request id, LINEERR_OPERATIONUNAVAIL,
    // LINEERR_INVALCONSULTCALLHANDLE, LINEERR_INVALCALLSTATE or LINEERR_OPERATIONFAILED.
    virtual LONG AddToConference(DRV_REQUESTID requestId, CTSPICallAppearance* call);
    // lineRemoveFromConference with the member to remove: the request id (queued on the
    // conference's line), LINEERR_OPERATIONUNAVAIL, LINEERR_INVALCALLSTATE or
    // LINEERR_OPERATIONFAILED.
    virtual LONG RemoveFromConference(DRV_REQUESTID requestId, CTSPICallAppearance* call);

    // ---- Overrides of the call appearance ----------------------------------------------------

    // The call's own feature calculation without telling TAPI, then the features limited to
    // kConferenceCallFeatures through the address's filter; then the members: cleared owners
    // when IDLE, otherwise their features recalculated and their hubs' peers told.
    void OnCallStateChange(DWORD state, DWORD stateMode, DWORD mediaMode) override;
    // A member or the attached consultation call changed state: CONFERENCED joins it, IDLE lets
    // it go.
    void OnRelatedCallStateChange(CTSPICallAppearance* call, DWORD newState,
                                  DWORD oldState) override;
    // A successful lineRemoveFromConference of a member removes it, unless the conference went
    // IDLE meanwhile (its members have left it then). A conference's own drop clears its
    // drop-pending flag whatever the outcome. Nothing else.
    void OnRequestComplete(CTSPIRequest* request, LONG result) override;

private:
    // Removes the member from the list under the lock; the remaining count, or -1 when it was
    // not listed. The list's reference moves to `removed`.
    long UnlistMember(CTSPICallAppearance* call, RefPtr<CTSPICallAppearance>& removed);
    // Clears the conference owner of every noted call that still names this conference, and
    // lets the noted calls go.
    void ReleaseOwnedCalls();

    std::vector<RefPtr<CTSPICallAppearance>> members_;  // guarded by the conference's lock
    std::vector<RefPtr<CTSPICallAppearance>> owned_;    // guarded by the conference's lock
};
