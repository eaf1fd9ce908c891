// Passes of one line's head request running at once on several threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "tapi/TapiResults.h"
#include "tests/support/Latch.h"
#include "tests/vxtsp/ProviderLineFixture.h"

namespace vxtest {
namespace {

// A make-call queued while the interval tick and the server's events run passes of the same
// line: whatever the interleaving, the dial goes out once and TAPI hears of the request once.
TEST_F(ProviderLineTest, ConcurrentPassesSendTheDialOnceAndCompleteOnce) {
    constexpr std::size_t kLines = 24;
    std::vector<TestUser> users;
    for (std::size_t index = 0; index < kLines; ++index) {
        users.push_back(
            {u"u" + std::u16string(1, static_cast<char16_t>(u'A' + index)), u"200", std::nullopt});
    }
    Start(users);
    for (std::size_t index = 0; index < kLines; ++index) {
        SendRecordingLine* line = Line(index);
        const auto requestId = static_cast<DRV_REQUESTID>(1000 + index);
        constexpr int kTickers = 3;
        vxtest::Latch start(kTickers + 2);
        std::vector<std::jthread> tickers;
        for (int ticker = 0; ticker < kTickers; ++ticker) {
            tickers.emplace_back([&] {
                start.arrive_and_wait();
                for (int tick = 0; tick < 100; ++tick) line->OnTimer();
            });
        }
        std::jthread server([&] {
            start.arrive_and_wait();
            for (int round = 0; round < 20; ++round) {
                Deliver(line,
                        MakeChannelEvent(u"ringing", line->GetUserName(), true, u"SIP/x", u"ev-1"));
            }
            Deliver(line, MakeChannelEvent(u"busy", line->GetUserName(), true, u"SIP/x", u"ev-1"));
        });
        start.arrive_and_wait();
        MakeCall(line, u"201", requestId,
                 reinterpret_cast<HTAPICALL>(std::uintptr_t{0x9000} + index));
        tickers.clear();
        server.join();
        // The last "busy" may have come before the dial: then the make-call still waits.
        Deliver(line, MakeChannelEvent(u"busy", line->GetUserName(), true, u"SIP/x", u"ev-1"));
        SCOPED_TRACE(index);
        std::size_t dials = 0;
        for (const auto& envelope : line->Sent()) dials += envelope.has_dial() ? 1 : 0;
        EXPECT_EQ(dials, 1u);
        EXPECT_EQ(Completions(requestId).size(), 1u);
        EXPECT_EQ(line->GetRequestCount(), 0u);
    }
}

}  // namespace
}  // namespace vxtest
