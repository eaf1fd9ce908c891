// Cost of encoding one outgoing envelope and decoding one incoming channel event.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "message.pb.h"
#include "vxtsp/Shared/protobuf/Envelope.h"

namespace {

// The dial is filled once. Each iteration gives the envelope a new id from NextMessageNumber and
// then encodes it, so taking the number and encoding are timed together.
void BM_EncodeDial(benchmark::State& state) {
    kx::proto::message::ClientMessage envelope;
    auto* dial = envelope.mutable_dial();
    dial->set_target("004930123456789");
    dial->set_prefix("auto");
    dial->set_username("alice@example");
    for (auto _ : state) {
        envelope.set_id(korvex::NextMessageNumber());
        auto bytes = korvex::EncodeClientMessage(envelope);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_EncodeDial);

void BM_DecodeChannelEvent(benchmark::State& state) {
    kx::proto::message::ServerMessage envelope;
    envelope.set_id(7);
    auto* event = envelope.mutable_channelevent();
    event->set_eventtype("ringing");
    event->set_eventid("1700000000.42");
    event->set_phonecallid(1234567890123);
    event->set_username("alice@example");
    event->set_sourcename("Bob Example");
    event->set_sourcenumber("004930987654");
    event->set_device("PJSIP/alice-00000042");
    event->set_targetname("Alice Example");
    event->set_targetnumber("201");
    // The wire bytes come from the protobuf's own SerializeToString. They are made once and copied
    // into the vector DecodeServerMessage takes, so only the decode is inside the loop.
    std::string wire;
    envelope.SerializeToString(&wire);
    const std::vector<std::uint8_t> bytes(wire.begin(), wire.end());
    for (auto _ : state) {
        auto decoded = korvex::DecodeServerMessage(bytes);
        benchmark::DoNotOptimize(decoded);
    }
    // Throughput is reported from the encoded size. For example, 1000 iterations of a 120-byte
    // envelope count 120000 bytes processed.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeChannelEvent);

}  // namespace
