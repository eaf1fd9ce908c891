/*
 * Starts the provider for a given number of lines against the session simulator and opens each
 * line through the TSPI entry points as TAPI would, while TAPI's line callback fills the shared
 * Seen() state. The constructor writes the settings, one test user per line and the API token,
 * then enumerates and initializes the provider, waits for the session's channel-list request, and
 * opens the lines in index order. Any failing step returns early and leaves Ready() false. The
 * destructor closes whichever lines got a handle, and shuts the provider down only if it was
 * initialized.
 */
#include "bench/vxtsp/OpenLines.h"

#include <bitset>
#include <cstdint>
#include <memory>

#include "bench/vxtsp/DeviceOverTransport.h"
#include "bench/vxtsp/StampingTransport.h"
#include "client/ApiTokenStore.h"
#include "framework/CDebugLoggerBase.h"
#include "framework/DynamicCreate.h"
#include "framework/TspiFunctionTable.h"
#include "tapi/TapiMessages.h"
#include "tapi/TapiVersions.h"
#include "tapi/Tspi.h"
#include "tests/support/TestUserSettings.h"

namespace vxbench {
namespace {

using Member = kx::proto::message::ClientMessage::MsgCase;
using kx::proto::message::ServerMessage;

// The same id goes to enumeration, init and shutdown, so all three address one provider.
constexpr DWORD kProviderId = 1;

// kClassName is both the key the factory below registers and the device class ScaleProvider names,
// so the two always agree.
class StampedDevice : public DeviceOverTransport<StampingTransport> {
public:
    static constexpr const char* kClassName = "StampedDevice";
};

const TDynamicCreate::TFactory<StampedDevice> stampedDeviceFactory(StampedDevice::kClassName);

void IgnoreCompletion(DRV_REQUESTID /*requestId*/, LONG /*result*/) {}

// TAPI's line callback: names every new call, and times the measured line's state changes.
void OnLineEvent(HTAPILINE htLine, HTAPICALL /*htCall*/, DWORD message, DWORD_PTR param1,
                 DWORD_PTR param2, DWORD_PTR /*param3*/) {
    Observed& seen = Seen();
    // For LINE_NEWCALL, param2 points to where TAPI's call handle goes; fetch_add gives each new
    // call a distinct handle, even across threads.
    if (message == LINE_NEWCALL) {
        *reinterpret_cast<HTAPICALL*>(param2) =
            reinterpret_cast<HTAPICALL>(seen.nextCallHandle.fetch_add(1));
        return;
    }
    if (message != LINE_CALLSTATE || htLine != seen.measuredLine.load()) return;
    const std::int64_t now = NowNs();
    // Stored even while not recording, so the benchmark can wait for LINECALLSTATE_CONNECTED
    // before it measures.
    seen.measuredCallState.store(static_cast<DWORD>(param1));
    if (!seen.recording.load(std::memory_order_acquire)) return;
    // events is the next free slot; once eventUs is full, further events are dropped rather than
    // written past its end.
    const std::size_t index = seen.events.load(std::memory_order_relaxed);
    if (index >= seen.eventUs.size()) return;
    // Both times are in nanoseconds, so 25000 ns after the last read gives 25.0 µs.
    seen.eventUs[index] =
        static_cast<double>(now - seen.lastRead.load(std::memory_order_acquire)) / 1e3;
    // The release store publishes the slot just written to a reader that acquires events.
    seen.events.store(index + 1, std::memory_order_release);
}

}  // namespace

// Widening each narrow char works here because the name holds only ASCII letters and digits.
std::u16string UserName(std::size_t index) {
    const std::string name = "user" + std::to_string(index);
    return std::u16string(name.begin(), name.end());
}

// The device, event id and call id all derive from `user`, so each user's events name a channel of
// its own.
ServerMessage ChannelEvent(const std::string& type, std::size_t user) {
    ServerMessage message;
    auto& event = *message.mutable_channelevent();
    event.set_eventtype(type);
    event.set_username("user" + std::to_string(user));
    event.set_device("SIP/desk" + std::to_string(user));
    event.set_eventid("ev-" + std::to_string(user));
    event.set_phonecallid(static_cast<std::int64_t>(4711 + user));
    event.set_sourcenumber("300");
    event.set_targetnumber("200");
    return message;
}

ScaleProvider::ScaleProvider() {
    SetDeviceClassName(StampedDevice::kClassName);
    // set() turns on all kTspiFunctionCount bits, exporting every TSPI function.
    SetExportedFunctionMask(std::bitset<kTspiFunctionCount>().set());
}

ScaleProvider::~ScaleProvider() { Shutdown(); }

// handles_ starts with one null entry per line, which lets the destructor skip lines that were
// never opened.
OpenLines::OpenLines(DWORD lines) : handles_(lines) {
    SetTraceLevel(0);
    machine_.WriteSettings(vxtsptest::kInstallationId, lines);
    for (DWORD index = 0; index < lines; ++index) {
        if (!vxtest::WriteTestUser(CvxtspServiceProvider::kProviderName, index, UserName(index),
                                   u"200")) {
            return;
        }
    }
    if (!korvex::WriteApiToken(machine_.LoginToken())) return;
    DWORD lineCount = 0;
    DWORD phoneCount = 0;
    DWORD options = 0;
    if (TSPI_providerEnumDevices(kProviderId, &lineCount, &phoneCount, nullptr, nullptr, nullptr) !=
            0 ||
        TSPI_providerInit(TAPI_CURRENT_VERSION, kProviderId, 0, 0, lineCount, phoneCount,
                          &IgnoreCompletion, &options) != 0) {
        return;
    }
    // Set only after init succeeds, so the destructor never shuts down a provider that did not
    // start.
    started_ = true;
    // The provider asks for the channel list once the session has set every line in service.
    if (!machine_.Sessions().WaitFor(Member::kGetChannelListEventsRequest, vxtsptest::kWatchdog)) {
        return;
    }
    for (DWORD index = 0; index < lines; ++index) {
        // The provider writes its own handle for the line into handles_[index].
        if (TSPI_lineOpen(index, Handle(index), &handles_[index], TAPI_CURRENT_VERSION,
                          &OnLineEvent) != 0) {
            return;
        }
    }
    ready_ = true;
}

OpenLines::~OpenLines() {
    for (HDRVLINE line : handles_) {
        if (line != nullptr) TSPI_lineClose(line);
    }
    if (started_) TSPI_providerShutdown(TAPI_CURRENT_VERSION, kProviderId);
}

HTAPILINE OpenLines::Handle(DWORD index) {
    // Offset by one so that no line has a null TAPI handle: index 0 gets 1.
    return reinterpret_cast<HTAPILINE>(std::uintptr_t{index} + 1);
}

}  // namespace vxbench
