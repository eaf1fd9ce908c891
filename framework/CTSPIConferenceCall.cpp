#include "framework/CTSPIConferenceCall.h"

#include <algorithm>

#include "framework/CTSPIAddressInfo.h"
#include "framework/DynamicCreate.h"
#include "framework/ObjectLockGuard.h"
#include "tapi/TapiLineConstants.h"

namespace {
const TDynamicCreate::TFactory<CTSPIConferenceCall> conferenceFactory("CTSPIConferenceCall");
}  // namespace

CTSPIConferenceCall::CTSPIConferenceCall() { SetCallType(CallType::kConference); }

std::size_t CTSPIConferenceCall::GetConferenceCount() {
    const ObjectLockGuard guard(this);
    return members_.size();
}

bool CTSPIConferenceCall::IsConferenceMember(CTSPICallAppearance* call) {
    const ObjectLockGuard guard(this);
    return std::find(members_.begin(), members_.end(), call) != members_.end();
}

bool CTSPIConferenceCall::CanRemoveFromConference(CTSPICallAppearance* call) {
    if (!IsConferenceMember(call)) return false;
    CTSPIAddressInfo* address = GetAddressOwner();
    const DWORD caps = address != nullptr ? address->GetAddressCaps().dwRemoveFromConfCaps : 0;
    if (caps == LINEREMOVEFROMCONF_NONE) return false;
    if (caps != LINEREMOVEFROMCONF_LAST) return true;
    const ObjectLockGuard guard(this);
    return !members_.empty() && members_.back() == call;
}
