// Many scripted calls with the session dropped at random points and failure replies mixed in:
// every TAPI request is completed exactly once, and no call outlives a lost session in a state
// other than IDLE. The script is drawn from a fixed seed and bounded in steps; every wait is a
// watchdog, never a timing assertion.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tapi/TapiResults.h"
#include "tests/vxtsp/CallEndToEndFixture.h"

namespace vxtsptest {
namespace {

class CallFaultInjectionTest : public CallEndToEndTest {
protected:
    // Every call of every line, with a reference of the caller's own while it is used.
    std::vector<RefPtr<CvxtspCall>> Calls() {
        std::vector<RefPtr<CvxtspCall>> calls;
        for (std::size_t index = 0; index < lineCount_; ++index) {
            CTSPIAddressInfo* address = Line(index)->GetAddress(0);
            ObjectLockGuard guard(address);
            for (std::size_t call = 0; call < address->GetCallCount(); ++call) {
                auto* provided = dynamic_cast<CvxtspCall*>(address->GetCallAppearance(call));
                if (provided != nullptr) calls.push_back(RefPtr<CvxtspCall>::Share(provided));
            }
        }
        return calls;
    }
    bool AllCallsIdle() {
        for (const RefPtr<CvxtspCall>& call : Calls()) {
            if (call->GetCallState() != LINECALLSTATE_IDLE) return false;
        }
        return true;
    }
    // Keeps a request id that TAPI was promised a completion for.
    void Issued(LONG result, DRV_REQUESTID requestId) {
        if (result == static_cast<LONG>(requestId)) issued_.push_back(requestId);
    }

    std::size_t lineCount_ = 2;
    std::vector<DRV_REQUESTID> issued_;
};

TEST_F(CallFaultInjectionTest, RequestsCompleteOnceAndCallsEndIdleAcrossSessionLosses) {
    const std::vector<std::u16string> users = {u"alice", u"bob"};
    Start(users);
    std::mt19937 random(20261213);
    constexpr int kSteps = 120;
    DRV_REQUESTID nextRequest = 1000;
    std::size_t sessions = 1;
    int eventNumber = 0;
    for (int step = 0; step < kSteps; ++step) {
        const std::size_t lineIndex = random() % lineCount_;
        CvxtspLine* line = Line(lineIndex);
        const std::string user = lineIndex == 0 ? "alice" : "bob";
        const std::vector<RefPtr<CvxtspCall>> calls = Calls();
        CvxtspCall* call = calls.empty() ? nullptr : calls[random() % calls.size()].Get();
        const std::string eventId = "ev-" + std::to_string(lineIndex);
        switch (random() % 10) {
            case 0: {  // TAPI places a call
                HDRVCALL hdCall = nullptr;
                const DRV_REQUESTID id = ++nextRequest;
                Issued(line->MakeCall(id, reinterpret_cast<HTAPICALL>(std::uintptr_t{0x10000} + id),
                                      &hdCall, u"201", 0, nullptr),
                       id);
                break;
            }
            case 1:
            case 2: {  // the server reports a channel of the user
                static const char* const kWords[] = {"ringing", "busy", "hold", "unhold", "hangup"};
                ServerChannelEvent event = EventOf(kWords[random() % 5], user, random() % 2 == 0);
                event.eventId = eventId;
                event.device = "SIP/" + user + "-" + std::to_string(random() % 2);
                event.phonecallId = static_cast<std::uint64_t>(++eventNumber);
                Inject(event);
                break;
            }
            case 3:  // the server refuses the latest dial
                if (const auto dial =
                        machine_.Sessions().WaitFor(Member::kDial, std::chrono::milliseconds(0))) {
                    kx::proto::message::ServerMessage failure;
                    failure.set_id(dial->id);
                    failure.mutable_failure()->set_message("refused");
                    machine_.Sessions().Send(failure);
                }
                break;
            case 4:
                if (call != nullptr) {
                    const DRV_REQUESTID id = ++nextRequest;
                    Issued(call->Answer(id, nullptr, 0), id);
                }
                break;
            case 5:
                if (call != nullptr) {
                    const DRV_REQUESTID id = ++nextRequest;
                    Issued(random() % 2 == 0 ? call->Hold(id) : call->Unhold(id), id);
                }
                break;
            case 6:
            case 7:
                if (call != nullptr) {
                    const DRV_REQUESTID id = ++nextRequest;
                    Issued(call->Drop(id, nullptr, 0), id);
                }
                break;
            case 8:  // the interval's time passes
                clock_.AdvanceMs(CvxtspLine::kRequestTimeoutMs / 4);
                break;
            case 9: {  // the session is lost: abruptly or with a close frame
                const bool abrupt = random() % 2 == 0;
                ASSERT_TRUE(abrupt ? machine_.Sessions().Disconnect()
                                   : machine_.Sessions().SendClose());
                ASSERT_TRUE(machine_.Sessions().WaitForLatestEnded(kWait));
                SCOPED_TRACE(step);
                // Every call the lost session knew ends IDLE.
                EXPECT_TRUE(WaitUntil([&] { return AllCallsIdle(); }));
                ++sessions;
                ASSERT_TRUE(machine_.Sessions().WaitForSessions(sessions, kWait));
                ASSERT_TRUE(machine_.Sessions().WaitFor(Member::kGetChannelListEventsRequest, kWait,
                                                        sessions));
                break;
            }
        }
    }
    // Whatever waits for the server gives up at its time-out.
    clock_.AdvanceMs(CvxtspLine::kRequestTimeoutMs + 1);
    EXPECT_TRUE(WaitUntil([&] {
        for (DRV_REQUESTID id : issued_) {
            if (recorder_.CompletionResults(id).empty()) return false;
        }
        return true;
    })) << "a request never completed";
    for (DRV_REQUESTID id : issued_) {
        SCOPED_TRACE(id);
        EXPECT_EQ(recorder_.CompletionResults(id).size(), 1u);
    }
    EXPECT_GT(sessions, 1u) << "the script lost no session";
    EXPECT_FALSE(issued_.empty());
}

}  // namespace
}  // namespace vxtsptest
