// Received envelopes are untrusted bytes: decoding never crashes, and an envelope that decodes
// encodes back to bytes that decode to the same envelope.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "vxtsp/Shared/protobuf/Envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto envelope = korvex::DecodeServerMessage(std::span(data, size));
    if (!envelope) return 0;
    (void)envelope->DebugString();
    const std::string encoded = envelope->SerializeAsString();
    const auto again = korvex::DecodeServerMessage(
        std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
    if (!again || again->SerializeAsString() != encoded) std::abort();
    return 0;
}
