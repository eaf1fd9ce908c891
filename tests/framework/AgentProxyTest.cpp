// The device's agent-proxy link with the proxy application played in this process and in a
// process of its own: announcements, requests answered now and at completion, agent events,
// PROXY_open, and requests that are malformed or unknown.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/AgentProxyFunctions.h"
#include "framework/AgentProxyRecord.h"
#include "framework/Trace.h"
#include "tests/framework/AgentProxyApplication.h"
#include "tests/framework/CallFixture.h"

extern char** environ;

namespace vxtest {
namespace {

using namespace agent_proxy;

constexpr std::chrono::seconds kPatience{30};  // a safety bound; the answers come at once
constexpr DWORD kAllAgentFeatures = 0x3F;
constexpr DWORD kStates = LINEAGENTSTATE_LOGGEDOFF | LINEAGENTSTATE_READY | LINEAGENTSTATE_UNKNOWN;

DWORD Field(const std::vector<BYTE>& record, std::size_t offset) {
    return FieldAt(record, offset).value_or(0xDEADBEEF);
}

class AgentProxyTest : public CallTest {
public:
    void SetUp() override {
        provider_.SetLineClassName(AgentTestLine::kClassName);
        SetTraceLevel(trace_level::kProblems | trace_level::kAgentProxy | trace_level::kGeneral);
        Start(2);
        proxy_ = AgentProxyApplication::Open();
        ASSERT_TRUE(proxy_);
    }
    void TearDown() override {
        if (start_.IsStarted()) Shutdown();
        SetTraceLevel(CDebugLoggerBase::kFollowRegistry);
    }

    // Gives the line's first address every agent feature and announces the line.
    static void EnableLine(CTSPILineConnection* line) {
        AgentCapabilities caps;
        caps.features = kAllAgentFeatures;
        caps.states = kStates;
        caps.nextStates = kStates;
        caps.maxGroupEntries = 1;
        line->GetAddress(0)->SetAgentCapabilities(caps);
        line->EnableAgentProxy();
    }
    void EnableFirstLine() { EnableLine(Line()); }
    // The next record the provider writes, of `type` (and answering `requestType`, when given);
    // other records are skipped.
    std::vector<BYTE> Next(DWORD type, std::optional<DWORD> requestType = std::nullopt) {
        while (std::optional<std::vector<BYTE>> record = proxy_->Receive(kPatience)) {
            if (Field(*record, offsetof(ACDREQUEST, dwType)) == type &&
                (!requestType || Field(*record, kRequestTypeOffset) == *requestType)) {
                return *record;
            }
            skipped_.push_back(std::move(*record));
        }
        ADD_FAILURE() << "no record of type " << type;
        return std::vector<BYTE>(kRecordHeaderSize, 0);
    }
    // The announcements skipped so far from the device of `providerId`.
    std::size_t SkippedAnnouncements(DWORD providerId) const {
        return std::ranges::count_if(skipped_, [&](const std::vector<BYTE>& record) {
            return Field(record, offsetof(ACDREQUEST, dwType)) == kTypeOpen &&
                   Field(record, offsetof(ACDREQUEST, dwProviderID)) == providerId;
        });
    }
    static std::vector<BYTE> CapsRequest(DWORD providerId, DWORD lineId) {
        const DWORD payload[] = {0, 128};
        return MakeProxyRequest(providerId, lineId, LINEPROXYREQUEST_GETAGENTCAPS, payload, 124);
    }
    std::vector<BYTE> StatusRequest(DWORD totalSize = 256) {
        const DWORD payload[] = {0, totalSize};
        return MakeProxyRequest(kProviderId, kLineBase, LINEPROXYREQUEST_GETAGENTSTATUS, payload,
                                256 - sizeof(DWORD));
    }
    bool Traced(std::u16string_view text) const {
        for (const std::u16string& line : provider_.TraceLines()) {
            if (line.find(text) != std::u16string::npos) return true;
        }
        return false;
    }

    std::unique_ptr<AgentProxyApplication> proxy_;
    std::vector<std::vector<BYTE>> skipped_;
};

TEST_F(AgentProxyTest, AnAnnouncedLineAnswersAnAgentStatusRequestWithAResponseRecord) {
    ASSERT_TRUE(proxy_->Attach());
    EnableFirstLine();
    EXPECT_TRUE(device_->IsAgentProxyConnected());
    EXPECT_NE(Line()->GetFlags() & CTSPILineConnection::kAgentProxyEnabled, 0u);
    const std::vector<BYTE> announcement = Next(kTypeOpen);
    EXPECT_EQ(announcement.size(), kAnnouncementRecordSize);
    EXPECT_EQ(Field(announcement, offsetof(ACDREQUEST, dwProviderID)), kProviderId);
    EXPECT_EQ(Field(announcement, offsetof(ACDREQUEST, dwLineDeviceID)), kLineBase);
    EXPECT_EQ(Field(announcement, kRecordHeaderSize), 0xFFu);
    EXPECT_TRUE(Traced(u"Enabling AgentProxy for line 30"));
    // The address now reports the status messages its features give.
    EXPECT_EQ(Address()->GetAgentData().caps.statusMessages, 0x1FFu);

    ASSERT_TRUE(proxy_->Send(StatusRequest()));
    const std::vector<BYTE> response = Next(kTypeResponse);
    EXPECT_EQ(response.size(), StatusRequest().size());
    EXPECT_EQ(Field(response, offsetof(ACDREQUEST, dwProviderID)), kProviderId);
    EXPECT_EQ(Field(response, offsetof(ACDREQUEST, dwResult)), 0u);
    EXPECT_EQ(Field(response, kRequestTypeOffset), LINEPROXYREQUEST_GETAGENTSTATUS);
    EXPECT_EQ(Field(response, 132 + offsetof(LINEAGENTSTATUS, dwState)),
              static_cast<DWORD>(LINEAGENTSTATE_UNKNOWN));
    EXPECT_EQ(Field(response, 132 + offsetof(LINEAGENTSTATUS, dwAgentFeatures)), kAllAgentFeatures);
    EXPECT_EQ(Field(response, 132 + offsetof(LINEAGENTSTATUS, dwUsedSize)), 56u);

    // The line's general event sender hands LINE_AGENTSTATUS to the link (the line is closed).
    Line()->SendLineEvent(nullptr, LINE_AGENTSTATUS, 0, LINEAGENTSTATUS_GROUP, 5);
    const std::vector<BYTE> event = Next(kTypeEvent);
    EXPECT_EQ(Field(event, offsetof(ACDREQUEST, dwLineDeviceID)), kLineBase);
    EXPECT_EQ(Field(event, 100), static_cast<DWORD>(LINE_AGENTSTATUS));
    EXPECT_EQ(Field(event, 108), static_cast<DWORD>(LINEAGENTSTATUS_GROUP));
    EXPECT_EQ(Field(event, 112), 5u);
}

TEST_F(AgentProxyTest, AnAnnouncedLineAnnouncesItselfAgainUnderANewDeviceId) {
    ASSERT_TRUE(proxy_->Attach());
    EnableFirstLine();
    Next(kTypeOpen);
    Line()->SetDeviceID(kLineBase + 10);
    const std::vector<BYTE> again = Next(kTypeOpen);
    EXPECT_EQ(Field(again, offsetof(ACDREQUEST, dwLineDeviceID)), kLineBase + 10);
    EXPECT_EQ(Field(again, kRecordHeaderSize), 0xFFu);
    Line()->SetDeviceID(kLineBase);
    EXPECT_EQ(Field(Next(kTypeOpen), offsetof(ACDREQUEST, dwLineDeviceID)), kLineBase);
}

TEST_F(AgentProxyTest, TheProxysStateRequestIsAnsweredAtCompletionAndNeverReachesTapi) {
    ASSERT_TRUE(proxy_->Attach());
    EnableFirstLine();
    Next(kTypeOpen);
    Line()->completeRequests.store(false);
    const DWORD payload[] = {0, LINEAGENTSTATE_READY, 0};
    ASSERT_TRUE(proxy_->Send(
        MakeProxyRequest(kProviderId, kLineBase, LINEPROXYREQUEST_SETAGENTSTATE, payload)));
    // The reader thread takes the proxy's records in order: once a later request is answered,
    // the state request is queued.
    const DWORD capsPayload[] = {0, 128};
    ASSERT_TRUE(proxy_->Send(
        MakeProxyRequest(kProviderId, kLineBase, LINEPROXYREQUEST_GETAGENTCAPS, capsPayload, 124)));
    Next(kTypeResponse);
    // TAPI's own request of the same kind waits behind it.
    ASSERT_EQ(TSPI_lineSetAgentState(77, kLineBase, 0, LINEAGENTSTATE_LOGGEDOFF, 0), 77);
    ASSERT_EQ(Line()->GetRequestCount(), 2u);
    const RefPtr<CTSPIRequest> fromProxy = Line()->GetCurrentRequest();
    const DRV_REQUESTID proxyId = fromProxy->GetAsynchRequestId();
    EXPECT_EQ(proxyId & CTSPIDevice::kProxyRequestIdMark, CTSPIDevice::kProxyRequestIdMark);
    EXPECT_NE(proxyId & ~CTSPIDevice::kProxyRequestIdMark, 0u);

    Line()->CompleteRequest(fromProxy.Get(), 0);
    // The state change goes out as an agent event, then the answer.
    const std::vector<BYTE> event = Next(kTypeEvent);
    EXPECT_EQ(event.size(), kEventRecordSize);
    EXPECT_EQ(Field(event, 100), static_cast<DWORD>(LINE_AGENTSTATUS));
    EXPECT_EQ(Field(event, 108), static_cast<DWORD>(LINEAGENTSTATUS_STATE));
    EXPECT_EQ(Field(event, 112), static_cast<DWORD>(LINEAGENTSTATE_READY));
    const std::vector<BYTE> response = Next(kTypeResponse);
    EXPECT_EQ(Field(response, offsetof(ACDREQUEST, dwResult)), 0u);
    EXPECT_EQ(Field(response, kRequestTypeOffset), LINEPROXYREQUEST_SETAGENTSTATE);
    EXPECT_TRUE(recorder_.CompletionResults(proxyId).empty());

    const RefPtr<CTSPIRequest> fromTapi = Line()->GetCurrentRequest();
    ASSERT_TRUE(fromTapi);
    Line()->CompleteRequest(fromTapi.Get(), 0);
    EXPECT_EQ(recorder_.CompletionResults(77), std::vector<LONG>{0});

    // A second answer for the same id is traced and dropped, and never reaches TAPI.
    EXPECT_TRUE(device_->ProxyResponse(proxyId, 0));
    EXPECT_TRUE(Traced(u"ProxyResponse: bad ACDREQUEST"));
    EXPECT_FALSE(device_->ProxyResponse(77, 0)) << "TAPI's own id";
}

TEST_F(AgentProxyTest, MalformedAndUnknownRequestsGetNoAnswer) {
    ASSERT_TRUE(proxy_->Attach());
    EnableFirstLine();
    Next(kTypeOpen);
    struct Row {
        const char* name;
        std::vector<BYTE> record;
    };
    std::vector<BYTE> requestTooLong = StatusRequest();
    PutField(requestTooLong, kProxyRequestOffset, 0x10000);
    std::vector<BYTE> short_ = MakeRecord(120, kProviderId, kTypeRequest, kLineBase);
    const DWORD specific[] = {0, 0, 0x8000};
    const DWORD unknown[] = {0};
    const Row rows[] = {
        {"shorter than a request", short_},
        {"a request longer than its record", requestTooLong},
        {"a status structure longer than its record", StatusRequest(0x4000)},
        {"parameters past the record's end",
         MakeProxyRequest(kProviderId, kLineBase, LINEPROXYREQUEST_AGENTSPECIFIC, specific)},
        {"an unknown request type", MakeProxyRequest(kProviderId, kLineBase, 21, unknown)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(proxy_->Send(row.record));
    }
    // The first answer is the one for the good request sent last.
    const DWORD capsPayload[] = {0, 128};
    ASSERT_TRUE(proxy_->Send(
        MakeProxyRequest(kProviderId, kLineBase, LINEPROXYREQUEST_GETAGENTCAPS, capsPayload, 124)));
    const std::vector<BYTE> response = Next(kTypeResponse);
    EXPECT_EQ(Field(response, kRequestTypeOffset), LINEPROXYREQUEST_GETAGENTCAPS);
    EXPECT_EQ(Field(response, 132 + offsetof(LINEAGENTCAPS, dwFeatures)), kAllAgentFeatures);
    EXPECT_TRUE(skipped_.empty());
    EXPECT_TRUE(Traced(u"PROBLEM: Unknown agent proxy request type: 0x15 from DESK7\\agent"));
}

TEST_F(AgentProxyTest, ProxyOpenMakesEachAgentCapableLineAnnounceItselfAgain) {
    EnableFirstLine();  // no proxy is attached: the announcement is not written
    ASSERT_TRUE(device_->IsAgentProxyConnected());
    ASSERT_TRUE(proxy_->Attach());
    ASSERT_TRUE(proxy_->Send(MakeRecord(kRecordHeaderSize, kAllProviders, kTypeOpen, 0)));
    const DWORD capsPayload[] = {0, 128};
    ASSERT_TRUE(proxy_->Send(
        MakeProxyRequest(kProviderId, kLineBase, LINEPROXYREQUEST_GETAGENTCAPS, capsPayload, 124)));
    Next(kTypeResponse);
    // One announcement came before the answer: the first line's; the second line has no agent
    // features.
    ASSERT_EQ(skipped_.size(), 1u);
    EXPECT_EQ(Field(skipped_[0], offsetof(ACDREQUEST, dwType)), kTypeOpen);
    EXPECT_EQ(Field(skipped_[0], offsetof(ACDREQUEST, dwLineDeviceID)), kLineBase);
    EXPECT_TRUE(Traced(u"Received PROXY_open"));
}

TEST_F(AgentProxyTest, TwoStartedDevicesEachRunARecordForEveryProviderOnce) {
    constexpr DWORD kSecondProvider = kProviderId + 1;
    constexpr DWORD kSecondLine = kLineBase + 10;
    TapiStart secondStart(provider_, kSecondProvider);
    secondStart.Start({.lineBase = kSecondLine, .lines = 1, .phones = 0});
    auto* secondLine = static_cast<CallTestLine*>(secondStart.device->GetLineByIndex(0));
    // The second device's reader will be held inside a request of its own, so that the first
    // device's reader has the queue to itself. (Set before that reader starts: the named objects
    // order the threads, but each opener maps them at an address of its own, where
    // ThreadSanitizer cannot see it.)
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool entered = false;   // guarded by gateMutex
    bool released = false;  // guarded by gateMutex
    secondLine->whileQueueing = [&](CTSPIRequest*) {
        std::unique_lock lock(gateMutex);
        entered = true;
        gateChanged.notify_all();
        gateChanged.wait(lock, [&] { return released; });
    };
    const auto release = [&] {
        {
            const std::lock_guard lock(gateMutex);
            released = true;
        }
        gateChanged.notify_all();
    };
    // A failed assertion ends the test early: the reader must not stay held.
    struct ReleaseOnExit {
        std::function<void()> release;
        ~ReleaseOnExit() { release(); }
    } releaseOnExit{release};
    ASSERT_TRUE(proxy_->Attach());
    EnableFirstLine();
    EnableLine(secondLine);
    EXPECT_EQ(proxy_->OutReaders(), 2u);

    const DWORD state[] = {0, LINEAGENTSTATE_READY, 0};
    ASSERT_TRUE(proxy_->Send(
        MakeProxyRequest(kSecondProvider, kSecondLine, LINEPROXYREQUEST_SETAGENTSTATE, state)));
    {
        std::unique_lock lock(gateMutex);
        ASSERT_TRUE(gateChanged.wait_for(lock, kPatience, [&] { return entered; }));
    }

    // PROXY_open for every provider, then a request to the first device: before it answers,
    // the first device has announced its line once.
    ASSERT_TRUE(proxy_->Send(MakeRecord(kRecordHeaderSize, kAllProviders, kTypeOpen, 0)));
    ASSERT_TRUE(proxy_->Send(CapsRequest(kProviderId, kLineBase)));
    Next(kTypeResponse, LINEPROXYREQUEST_GETAGENTCAPS);
    const std::size_t firstBefore = SkippedAnnouncements(kProviderId);

    // Let go of the second device's reader: it finds PROXY_open waiting for it.
    release();
    ASSERT_TRUE(proxy_->Send(CapsRequest(kSecondProvider, kSecondLine)));
    const std::vector<BYTE> answer = Next(kTypeResponse, LINEPROXYREQUEST_GETAGENTCAPS);
    EXPECT_EQ(Field(answer, offsetof(ACDREQUEST, dwProviderID)), kSecondProvider);
    secondLine->whileQueueing = nullptr;

    // Each device announced its line when it made its link, and once more for PROXY_open.
    EXPECT_EQ(firstBefore, 2u);
    EXPECT_EQ(SkippedAnnouncements(kProviderId), 2u);
    EXPECT_EQ(SkippedAnnouncements(kSecondProvider), 2u);
    EXPECT_EQ(proxy_->OutUsed(), kQueueHeaderSize);
}

// Fakes of the two functions that make an agent and a session for the proxy, as a provider
// that supports them would: each hands out a handle and queues its request (answered later
// through ProxyResponse); with `completeAtOnce` set the request completes before the function
// has written its handle.
struct AgentMaker {
    static inline std::atomic<DRV_REQUESTID> lastRequest{0};
    static inline std::atomic<CTSPIDevice*> completeAtOnce{nullptr};

    static LONG Pending(DRV_REQUESTID requestId) {
        lastRequest.store(requestId);
        if (CTSPIDevice* device = completeAtOnce.load()) device->ProxyResponse(requestId, 0);
        return static_cast<LONG>(requestId);
    }
    static LONG CreateAgent(DRV_REQUESTID requestId, DWORD, LPHAGENT agent, LPCWSTR, LPCWSTR,
                            LPCWSTR, LPCWSTR) {
        const LONG result = Pending(requestId);
        *agent = HAGENT{0x4711};
        return result;
    }
    static LONG CreateAgentSession(DRV_REQUESTID requestId, DWORD, LPHAGENTSESSION session, HAGENT,
                                   LPCWSTR, const GUID*, DWORD) {
        const LONG result = Pending(requestId);
        *session = HAGENTSESSION{0x5150};
        return result;
    }
};

TEST_F(AgentProxyTest, TheAgentOrSessionAProxyRequestMadeGoesBackInItsAnswer) {
    AgentProxyFunctions functions;
    functions.createAgent = &AgentMaker::CreateAgent;
    functions.createAgentSession = &AgentMaker::CreateAgentSession;
    device_->SetAgentProxyFunctions(functions);
    ASSERT_TRUE(proxy_->Attach());
    EnableFirstLine();
    Next(kTypeOpen);

    struct Row {
        const char* name;
        DWORD requestType;
        std::size_t payloadWords;  // the parameter union up to its last input
        bool completeAtOnce;
        DWORD handle;
    };
    const Row rows[] = {
        {"agent, completed later", LINEPROXYREQUEST_CREATEAGENT, 5, false, 0x4711},
        {"agent, completed inside the function", LINEPROXYREQUEST_CREATEAGENT, 5, true, 0x4711},
        {"session, completed later", LINEPROXYREQUEST_CREATEAGENTSESSION, 9, false, 0x5150},
        {"session, completed inside the function", LINEPROXYREQUEST_CREATEAGENTSESSION, 9, true,
         0x5150},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AgentMaker::lastRequest.store(0);
        AgentMaker::completeAtOnce.store(row.completeAtOnce ? device_.Get() : nullptr);
        // The handle's place holds what the proxy left there; texts are absent (size 0).
        std::vector<DWORD> payload(row.payloadWords, 0);
        payload[0] = 0xEEEE;
        ASSERT_TRUE(
            proxy_->Send(MakeProxyRequest(kProviderId, kLineBase, row.requestType, payload)));
        if (!row.completeAtOnce) {
            // The caps answer shows that the reader has run the request.
            ASSERT_TRUE(proxy_->Send(CapsRequest(kProviderId, kLineBase)));
            Next(kTypeResponse, LINEPROXYREQUEST_GETAGENTCAPS);
            ASSERT_NE(AgentMaker::lastRequest.load(), 0u);
            EXPECT_TRUE(device_->ProxyResponse(AgentMaker::lastRequest.load(), 0));
        }
        const std::vector<BYTE> answer = Next(kTypeResponse, row.requestType);
        EXPECT_EQ(Field(answer, offsetof(ACDREQUEST, dwResult)), 0u);
        EXPECT_EQ(Field(answer, kParamsOffset), row.handle);
    }
    AgentMaker::completeAtOnce.store(nullptr);
    EXPECT_FALSE(Traced(u"ProxyResponse: bad ACDREQUEST")) << "each answered once";
}

TEST_F(AgentProxyTest, TheTestPeerInAnotherProcessGetsItsAnswer) {
    EnableFirstLine();
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    char program[] = AGENT_PROXY_PEER;
    char command[] = "session";
    char* argv[] = {program, command, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string printed;
    char chunk[256];
    for (ssize_t n; (n = read(output[0], chunk, sizeof chunk)) > 0;) printed.append(chunk, n);
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << printed;
    EXPECT_NE(printed.find("announce provider=6 line=30 mask=ff"), std::string::npos) << printed;
    EXPECT_NE(printed.find("status result=0 state=100 features=3f needed=56"), std::string::npos)
        << printed;
}

}  // namespace
}  // namespace vxtest
