// One channel event from the socket's read to its call, the whole way the provider takes it: the
// client gathers and decodes the binary message and hands it on, the device makes the message
// object and routes it to the line of its user, the line finds the call and the call maps the
// event ("hold" and "unhold" in turn) onto its state, reported to TAPI's (empty) callback. The
// socket is a stand-in that the benchmark's thread plays as the socket's I/O thread. The event is
// for the last of 1 and 100 lines.
#include <benchmark/benchmark.h>
#include <google/protobuf/util/json_util.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/vxtsp/DeviceOverTransport.h"
#include "client/ApiToken.h"
#include "client/ApiTokenStore.h"
#include "client/Base64.h"
#include "client/RegistryPaths.h"
#include "client/Version.h"
#include "client/WebSocketClient.h"
#include "framework/CDebugLoggerBase.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/DynamicCreate.h"
#include "platform/Registry.h"
#include "platform/net/WebSocketTransport.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/Tspi.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tests/support/TestUserSettings.h"
#include "tests/support/WireTransport.h"
#include "vxtsp/CvxtspDevice.h"
#include "vxtsp/CvxtspServiceProvider.h"

namespace {

constexpr DWORD kProviderId = 1;

// The stand-in transport of the device's client; the benchmark's thread plays its I/O thread.
vxtest::WireTransport* TheWire() {
    static auto* wire = new vxtest::WireTransport();  // lives for the whole run
    return wire;
}

// A transport handed to one client, forwarding to TheWire.
class WireForwarder : public platform::net::WebSocketTransport {
public:
    std::unique_ptr<platform::net::WebSocket> Connect(
        const platform::net::WebSocketUpgradeRequest& request,
        std::shared_ptr<platform::net::WebSocketEvents> events) override {
        return TheWire()->Connect(request, std::move(events));
    }
};

// The provider's device over the stand-in socket.
class WireDevice : public vxbench::DeviceOverTransport<WireForwarder> {
public:
    static constexpr const char* kClassName = "WireDevice";
};

const TDynamicCreate::TFactory<WireDevice> wireDeviceFactory(WireDevice::kClassName);

class WireProvider : public CvxtspServiceProvider {
public:
    WireProvider() { SetDeviceClassName(WireDevice::kClassName); }
    ~WireProvider() override { Shutdown(); }
};

void IgnoreCompletion(DRV_REQUESTID /*requestId*/, LONG /*result*/) {}

std::u16string UserName(std::size_t index) {
    std::u16string name = u"user";
    for (char digit : std::to_string(index)) name += static_cast<char16_t>(digit);
    return name;
}

// A token this workstation may use as it stands.
std::string MatchingToken() {
    std::string appInfo;
    (void)google::protobuf::util::MessageToJsonString(korvex::MakeAppInfo(), &appInfo);
    const std::string claims = R"({"exp":4102444800,"ws_url":"wss://bench.test/ws",)"
                               R"("client_identifier":"bench","workstation":")" +
                               korvex::GetWorkstationName() + R"(","client_version":")" +
                               std::string(korvex::kClientVersionNarrow) +
                               R"(","app_info":)" + appInfo + "}";
    return korvex::EncodeBase64Url(R"({"alg":"HS256"})") + "." + korvex::EncodeBase64Url(claims) +
           ".c2ln";
}

void WriteSettings(std::size_t lines) {
    platform::RegistryKey key;
    if (platform::RegistryKey::Create(korvex::kSettingsKeyPath, key) != ERROR_SUCCESS) return;
    (void)key.SetString(u"InstallationId", u"bench");
    (void)key.SetDword(u"UserCount", static_cast<DWORD>(lines));
    (void)key.SetString(u"Server", u"bench.test");
    (void)key.SetString(u"UserName", u"bench");
    for (std::size_t index = 0; index < lines; ++index) {
        (void)vxtest::WriteTestUser(CvxtspServiceProvider::kProviderName, index, UserName(index),
                                    u"200");
    }
    (void)korvex::WriteApiToken(MatchingToken());
}

std::vector<std::uint8_t> Encoded(const kx::proto::message::ServerMessage& message) {
    std::vector<std::uint8_t> bytes(message.ByteSizeLong());
    (void)message.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

std::vector<std::uint8_t> ChannelEvent(const std::string& type, const std::u16string& user) {
    kx::proto::message::ServerMessage message;
    auto& event = *message.mutable_channelevent();
    event.set_eventtype(type);
    event.set_username(std::string(user.begin(), user.end()));
    event.set_device("SIP/bench");
    event.set_eventid("ev-1");
    event.set_phonecallid(4711);
    event.set_sourcenumber("300");
    event.set_targetnumber("200");
    return Encoded(message);
}

void Read(const std::vector<std::uint8_t>& bytes) {
    TheWire()->Events()->OnReadComplete(bytes, platform::net::WebSocketBufferKind::BinaryMessage);
}

// The state of the line's first call; 0 when it has none.
DWORD CallStateOfLine(const WireProvider& provider, std::size_t index) {
    const RefPtr<CTSPIDevice> device = provider.FindDevice(kProviderId);
    CTSPILineConnection* line = device ? device->GetLineByIndex(index) : nullptr;
    if (line == nullptr) return 0;
    const std::vector<RefPtr<CTSPICallAppearance>> calls = line->GetCalls();
    return calls.empty() ? 0 : calls.front()->GetCallState();
}

void BM_ChannelEventFromTheSocketToItsCall(benchmark::State& state) {
    const auto lineCount = static_cast<std::size_t>(state.range(0));
    SetTraceLevel(0);
    vxtest::ScopedMachineRoot root;
    WriteSettings(lineCount);
    {
        WireProvider provider;
        DWORD lines = 0;
        DWORD phones = 0;
        DWORD options = 0;
        if (TSPI_providerEnumDevices(kProviderId, &lines, &phones, nullptr, nullptr, nullptr) !=
                0 ||
            TSPI_providerInit(TAPI_CURRENT_VERSION, kProviderId, 0, 0, lines, phones,
                              &IgnoreCompletion, &options) != 0) {
            state.SkipWithError("the provider did not start");
            return;
        }
        // The session starts on the user's information; the write completes, so reads follow.
        TheWire()->Events()->OnWriteComplete();
        kx::proto::message::ServerMessage session;
        session.mutable_createsessionresponse()->mutable_user_info();
        Read(Encoded(session));
        const std::u16string lastUser = UserName(lineCount - 1);
        Read(ChannelEvent("ringing", lastUser));
        Read(ChannelEvent("busy", lastUser));
        const std::vector<std::uint8_t> hold = ChannelEvent("hold", lastUser);
        const std::vector<std::uint8_t> unhold = ChannelEvent("unhold", lastUser);
        bool held = false;
        for (auto _ : state) {
            Read(held ? unhold : hold);
            held = !held;
        }
        // The events reached the call: it is on hold after an odd number of rounds.
        const DWORD expected = held ? LINECALLSTATE_ONHOLD : LINECALLSTATE_CONNECTED;
        if (CallStateOfLine(provider, lineCount - 1) != expected) {
            state.SkipWithError("the events did not reach the call");
        }
        TSPI_providerShutdown(TAPI_CURRENT_VERSION, kProviderId);
    }
}
BENCHMARK(BM_ChannelEventFromTheSocketToItsCall)->ArgName("lines")->Arg(1)->Arg(100);

}  // namespace
