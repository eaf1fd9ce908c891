/*
 * Holds the base class's empty envelope filler, which subclasses override.
 */
#include "client/Message.h"

namespace korvex {

void Message::FromServerMessage(const kx::proto::message::ServerMessage&) {}

}  // namespace korvex
