// The call that stands for a conference.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/CTSPICallAppearance.h"

// A call appearance of call type conference with the list of its member calls, in the order
// they joined. The conference holds no reference on its members: each member leaves the list
// before it goes.
//
// Lifetime and threading: those of CTSPICallAppearance; the member list is guarded by the
// conference's own lock.
class CTSPIConferenceCall : public CTSPICallAppearance {
public:
    CTSPIConferenceCall();

    // The number of member calls, read under the conference's lock.
    std::size_t GetConferenceCount();
    // Whether the call is a member, read under the conference's lock.
    bool IsConferenceMember(CTSPICallAppearance* call);
    // Whether the address lets the member leave: never (NONE), only the last to join (LAST),
    // or any.
    bool CanRemoveFromConference(CTSPICallAppearance* call);

private:
    std::vector<CTSPICallAppearance*> members_;  // not referenced
};
