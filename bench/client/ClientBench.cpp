// Cost of the client's per-message and per-token work: turning a received channel event into
// its message object, and decoding an api token (done at every connection attempt).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "client/ApiToken.h"
#include "client/Base64.h"
#include "client/EventLog.h"
#include "client/MessageFactory.h"

namespace {

// Only Create is timed. The factory, its registered provider message classes and the channel-event
// envelope are set up once before the loop, and every iteration passes the same envelope to
// Create.
void BM_CreateChannelEvent(benchmark::State& state) {
    korvex::MessageFactory factory;
    korvex::RegisterProviderMessageClasses(factory);
    kx::proto::message::ServerMessage envelope;
    auto* event = envelope.mutable_channelevent();
    event->set_eventtype("ringing");
    event->set_eventid("0b7c1f6e-2f55-4c1e-9d44-0f4c8c3a1e2d");
    event->set_username("alice@example");
    event->set_device("SIP/alice-desk");
    event->set_sourcename("Bob Builder");
    event->set_sourcenumber("+4930123456789");
    event->set_targetname("Alice");
    event->set_targetnumber("204");
    event->set_phonecallid(123456789012ull);
    for (auto _ : state) benchmark::DoNotOptimize(factory.Create(envelope));
}
BENCHMARK(BM_CreateChannelEvent);

void BM_DecodeApiToken(benchmark::State& state) {
    korvex::EventLog log(std::filesystem::path("/nonexistent-vxtapi-bench/eventlog.sqlite"));
    const std::string payload = R"({"client_identifier":"inst-1","ws_url":"wss://pbx.example/ws",
        "workstation":"DESK-7","client_version":"7.R211_fb2cecc","exp":4102444800,
        "app_info":{"tapi_app_info":{"os":"windows","os_version":"10.0.19045"}}})";
    // The token is three base64url parts joined by dots: the encoded header, the encoded payload
    // and a fixed last segment. It is built once, so DecodeApiToken on the same string is the only
    // work inside the loop.
    const std::string token = korvex::EncodeBase64Url(R"({"alg":"HS256","typ":"JWT"})") + "." +
                              korvex::EncodeBase64Url(payload) + ".c2lnbmF0dXJlLXNpZ25hdHVyZQ";
    // DoNotOptimize keeps each decode's result in use, so the call is not dropped as unused.
    for (auto _ : state) benchmark::DoNotOptimize(korvex::DecodeApiToken(token, log));
}
BENCHMARK(BM_DecodeApiToken);

}  // namespace
