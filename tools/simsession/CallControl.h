// How the simulated server carries out the client's call-control requests on its channel model
// and what it answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "message.pb.h"
#include "tools/simsession/ChannelModel.h"

namespace vxsim {

// Carries out `dial`, `offhook`, `hold`, `hangup` and `pickup` on the model (with the user
// names and fields the client sends); empty for every other member.
std::optional<ModelOutcome> CarryOut(ChannelModel& model,
                                     const kx::proto::message::ClientMessage& request);

// The envelopes the server sends for an outcome: one `channelEvent` per event, or, for a
// failed request, one `failure` carrying the request's id (0 for an operation at the server's
// side, which no request asked for).
std::vector<kx::proto::message::ServerMessage> ToEnvelopes(const ModelOutcome& outcome,
                                                           std::uint64_t requestId);

// One line about a channel event for a person watching: "ringing SIP/alice-00000001 alice
// outbound 201 (phone call 1001)".
std::string DescribeEvent(const kx::proto::legacy::ChannelEvent& event);

}  // namespace vxsim
