#include "framework/CTSPIConferenceCall.h"

#include "framework/DynamicCreate.h"
#include "framework/ObjectLockGuard.h"

namespace {
const TDynamicCreate::TFactory<CTSPIConferenceCall> conferenceFactory("CTSPIConferenceCall");
}  // namespace

CTSPIConferenceCall::CTSPIConferenceCall() { SetCallType(CallType::kConference); }

std::size_t CTSPIConferenceCall::GetConferenceCount() {
    const ObjectLockGuard guard(this);
    return members_.size();
}
