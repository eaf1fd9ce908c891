/*
 * Decides whether a conference or transfer request answers for a call as its partner, casting by
 * the request's type, and for lineSetupConference and lineSetupTransfer also changes the request
 * or gathers follow-up work in MatchFollowUps.
 */
#include "framework/RequestPartners.h"

#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIConferenceCall.h"
#include "framework/RequestPayloads.h"

namespace {

// Null calls are skipped; each entry holds a reference of its own through Share, so the follow-up
// calls stay alive apart from the request's references.
void Add(std::vector<RefPtr<CTSPICallAppearance>>& calls, CTSPICallAppearance* call) {
    if (call != nullptr) calls.push_back(RefPtr<CTSPICallAppearance>::Share(call));
}

bool MatchesSetupConference(RTSetupConference& request, CTSPICallAppearance& call,
                            CTSPIConnection::MatchFollowUps& followUps) {
    CTSPICallAppearance* conference = request.GetConferenceCall();
    CTSPICallAppearance* consultation = request.GetConsultationCall();
    // A match on the original call is the only case here that answers true.
    if (&call == request.GetOriginalCall()) {
        Add(followUps.setIdle, conference);
        Add(followUps.setIdle, consultation);
        return true;
    }
    if (&call == consultation) {
        Add(followUps.detach, conference);
        Add(followUps.detach, consultation);
        // Forget runs after both Adds, which used the pointer read above; later Get calls on the
        // request give null.
        request.ForgetConsultationCall();
    }
    return false;
}

}  // namespace

bool MatchesAsPartner(CTSPIRequest& request, CTSPICallAppearance& call,
                      CTSPIConnection::MatchFollowUps& followUps) {
    // Each cast follows the case's type tag, so it is made only on a request of that class.
    switch (request.GetRequestType()) {
        case RequestType::kAddToConference:
            return &call == static_cast<RTAddToConference&>(request).GetConsultationCall();
        case RequestType::kCompleteTransfer:
            return &call == static_cast<RTCompleteTransfer&>(request).GetConsultationCall();
        case RequestType::kSetupConference:
            return MatchesSetupConference(static_cast<RTSetupConference&>(request), call,
                                          followUps);
        case RequestType::kSetupTransfer: {
            auto& transfer = static_cast<RTSetupTransfer&>(request);
            // Only the consultation call makes the request forget it; every call gets false.
            if (&call == transfer.GetConsultationCall()) transfer.ForgetConsultationCall();
            return false;
        }
        default:
            return false;
    }
}
