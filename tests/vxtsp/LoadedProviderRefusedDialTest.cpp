// A dial the server refuses ends its make-call with the error as soon as the failure is read,
// whether the dial went out at once or was queued before the session: through the built provider
// library as the TAPI host loads it. Behind each failure the server sends a channel event for
// bob's line, a marker: the socket's messages are handled in order, so a make-call that matched
// its failure was completed before TAPI hears of the marker, while one that missed it would end
// only at its time-out, after the marker. The test compares the order, not the time.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tapi/TapiResults.h"
#include "tests/vxtsp/LoadedProviderFixture.h"

namespace vxtsptest {
namespace {

// Every thread of the process on one processor while it lives (threads started meanwhile
// inherit it). A thread that wakes another (the I/O thread that is to write a message) is then
// often put aside until the woken threads have run, as on a busy machine: whatever a sender
// does after handing a message over may come after the answer to it has been read.
class ScopedOneProcessor {
public:
    ScopedOneProcessor() {
        CPU_ZERO(&original_);
        if (sched_getaffinity(0, sizeof original_, &original_) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &original_)) continue;
            CPU_SET(cpu, &one);
            break;
        }
        Apply(one);
    }
    ~ScopedOneProcessor() { Apply(original_); }

    // The calling thread runs for a while: the scheduler then prefers the threads it wakes next
    // (which have waited) over it.
    static void UseUpTimeSlice() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        volatile unsigned spins = 0;
        while (std::chrono::steady_clock::now() < until) spins = spins + 1;
    }
    ScopedOneProcessor(const ScopedOneProcessor&) = delete;
    ScopedOneProcessor& operator=(const ScopedOneProcessor&) = delete;

private:
    static void Apply(const cpu_set_t& set) {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            const pid_t thread = static_cast<pid_t>(std::stol(task.path().filename().string()));
            sched_setaffinity(thread, sizeof set, &set);
        }
    }

    cpu_set_t original_;
};

class LoadedProviderRefusedDialTest : public LoadedProviderCallTest {
protected:
    // The next dial is refused; `marker`'s events follow the failure.
    void RefuseNextDial(const vxsim::ModelOutcome& marker) {
        ASSERT_FALSE(marker.Failed()) << marker.failure;
        std::vector<kx::proto::message::ServerMessage> then;
        for (const auto& event : marker.events) {
            *then.emplace_back().mutable_channelevent() = event;
        }
        machine_.Sessions().RefuseRequests(Member::kDial, 1, "refused", std::move(then));
    }
    std::optional<HostEvent> WaitForCompletionEvent(DRV_REQUESTID requestId) {
        return host_->Events().WaitFor(tapi::IsCompletionOf(requestId), kWatchdog);
    }
    // The `occurrence`-th LINE_CALLSTATE `state` of the call.
    std::optional<HostEvent> WaitForCallStateEvent(HTAPICALL call, DWORD state,
                                                   std::size_t occurrence) {
        const auto matches = [call, state](const HostEvent& event) {
            return event.kind == tapi::CallbackKind::LineEvent && event.call == call &&
                   event.message == LINE_CALLSTATE && event.param1 == state;
        };
        if (!host_->Events().WaitForCount(matches, occurrence, kWatchdog)) return std::nullopt;
        return host_->Events().Filter(matches).at(occurrence - 1);
    }
};

// The server answers at once, on the same machine: the failure can be read before the sending
// thread is back from the send. Repeated, so that a failure read too early would show.
TEST_F(LoadedProviderRefusedDialTest, ARefusedDialInSessionFailsItsMakeCallBeforeTheNextEvent) {
    Start();
    WaitForSession();
    // bob talks; each marker puts his call on hold or takes it off.
    Server(model_->Ring("bob", "0309999", "Dave"));
    const auto offered = host_->Events().WaitFor(tapi::IsLineMessage(LINE_NEWCALL), kWatchdog);
    ASSERT_TRUE(offered);
    const HTAPICALL bobsCall = offered->new_call;
    Server(model_->Answer("bob"));
    ASSERT_TRUE(WaitForCallState(bobsCall, LINECALLSTATE_CONNECTED));

    const ScopedOneProcessor oneProcessor;
    constexpr DRV_REQUESTID kCalls = 24;
    for (DRV_REQUESTID request = 1; request <= kCalls; ++request) {
        SCOPED_TRACE(request);
        const bool toHold = request % 2 == 1;
        RefuseNextDial(model_->HoldChannel("bob"));
        const auto call = reinterpret_cast<HTAPICALL>(std::uintptr_t{0x7000} + request);
        oneProcessor.UseUpTimeSlice();
        const tapi::CallOutcome placed = host_->MakeCall(request, lines_[0], call, u"0301234");
        ASSERT_EQ(placed.result, static_cast<LONG>(request)) << tapi::ResultName(placed.result);
        const std::optional<HostEvent> marker =
            WaitForCallStateEvent(bobsCall, toHold ? LINECALLSTATE_ONHOLD : LINECALLSTATE_CONNECTED,
                                  toHold ? (request + 1) / 2 : request / 2 + 1);
        ASSERT_TRUE(marker);
        const std::optional<HostEvent> completion = WaitForCompletionEvent(request);
        ASSERT_TRUE(completion);
        EXPECT_EQ(completion->result, LINEERR_OPERATIONFAILED);
        ASSERT_LT(completion->sequence, marker->sequence);
    }
}

// A make-call while the server refuses the upgrade is queued; its dial goes out when the
// session starts, and the server's failure ends the make-call then.
TEST_F(LoadedProviderRefusedDialTest, TheFailureOfADialQueuedBeforeTheSessionEndsTheMakeCall) {
    std::atomic<bool> accept{false};
    machine_.Sessions().SetTokenCheck([&](const std::string& token) {
        return accept.load() && machine_.Simulator().Auth().HasIssued(token);
    });
    Start();
    const tapi::CallOutcome placed = host_->MakeCall(31, lines_[0], kOutgoing, u"201");
    ASSERT_EQ(placed.result, 31);
    EXPECT_TRUE(host_->Events().CompletionResults(31).empty());

    RefuseNextDial(model_->Ring("bob", "0309999", "Dave"));
    accept = true;
    WaitForSession();
    const auto marker = host_->Events().WaitFor(tapi::IsLineMessage(LINE_NEWCALL), kWatchdog);
    ASSERT_TRUE(marker);
    const std::optional<HostEvent> completion = WaitForCompletionEvent(31);
    ASSERT_TRUE(completion);
    EXPECT_EQ(completion->result, LINEERR_OPERATIONFAILED);
    EXPECT_LT(completion->sequence, marker->sequence);
    const std::vector<vxsim::RecordedClientMessage> received = machine_.Sessions().Received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[1].member, Member::kDial);
}

}  // namespace
}  // namespace vxtsptest
