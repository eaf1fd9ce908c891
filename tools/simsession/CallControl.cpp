/*
 * Links the message protocol to the channel model. CarryOut sends a client request to the matching
 * ChannelModel method, and ToEnvelopes turns the outcome into the server messages to send.
 * DescribeEvent renders one channel event as a line for a watcher.
 */
#include "tools/simsession/CallControl.h"

namespace vxsim {

using kx::proto::message::ClientMessage;
using kx::proto::message::ServerMessage;

std::optional<ModelOutcome> CarryOut(ChannelModel& model, const ClientMessage& request) {
    switch (request.msg_case()) {
        case ClientMessage::kDial:
            return model.Dial(request.dial().username(), request.dial().target());
        case ClientMessage::kOffhook:
            return model.Offhook(request.offhook().username());
        case ClientMessage::kHold:
            return model.Hold(request.hold().username(), request.hold().device());
        case ClientMessage::kHangup:
            return model.Hangup(request.hangup().phonecall());
        case ClientMessage::kPickup:
            return model.Pickup(request.pickup().username(), request.pickup().target());
        // Members the model does not handle, and an unset message, give an empty optional, which
        // is distinct from a ModelOutcome that failed.
        default:
            return std::nullopt;
    }
}

// A failed outcome yields exactly one envelope, and any events it holds are not sent. A successful
// one yields one envelope per event in the model's order, none of them carrying the request id.
std::vector<ServerMessage> ToEnvelopes(const ModelOutcome& outcome, std::uint64_t requestId) {
    std::vector<ServerMessage> envelopes;
    if (outcome.Failed()) {
        ServerMessage failure;
        failure.set_id(requestId);
        failure.mutable_failure()->set_message(outcome.failure);
        envelopes.push_back(std::move(failure));
        return envelopes;
    }
    for (const auto& event : outcome.events) {
        ServerMessage envelope;
        *envelope.mutable_channelevent() = event;
        envelopes.push_back(std::move(envelope));
    }
    return envelopes;
}

std::string DescribeEvent(const kx::proto::legacy::ChannelEvent& event) {
    // The other party is the dialled number for an outbound event and the caller's number for an
    // inbound one. An empty number prints as "-".
    const std::string& other = event.outbound() ? event.targetnumber() : event.sourcenumber();
    return event.eventtype() + " " + event.device() + " " + event.username() +
           (event.outbound() ? " outbound " : " inbound ") + (other.empty() ? "-" : other) +
           (event.internal() ? " internal" : "") + " (phone call " +
           std::to_string(event.phonecallid()) + ")";
}

}  // namespace vxsim
