// The agent-proxy queue on a plain byte region, and the same records between two processes:
// readers sharing a record for every provider, records for one provider, records of other
// providers, and malformed records.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/AgentProxyQueue.h"
#include "framework/CAgentProxyChannel.h"
#include "tests/framework/AgentProxyApplication.h"
#include "tests/support/ScopedMachineRoot.h"

extern char** environ;

namespace vxtest {
namespace {

using namespace agent_proxy;

constexpr DWORD kProviderA = 0x11;
constexpr DWORD kProviderB = 0x22;
constexpr DWORD kForeign = 0x1234;
// The readers' bits (AgentProxyReaders) of the providers' links.
constexpr DWORD kReaderA = 0x1;
constexpr DWORD kReaderB = 0x2;
constexpr DWORD kBoth = kReaderA | kReaderB;

// A record of `providerId` whose first payload word is `tag`.
std::vector<BYTE> Tagged(DWORD providerId, DWORD tag) {
    std::vector<BYTE> record = MakeRecord(kRecordHeaderSize + 4, providerId, kTypeOpen, 0);
    PutField(record, kRecordHeaderSize, tag);
    return record;
}

DWORD TagOf(const std::optional<std::vector<BYTE>>& record) {
    return record ? FieldAt(*record, kRecordHeaderSize).value_or(0) : 0;
}

// A queue on a region of its own, exactly `size` bytes, with the problems it reported.
class RegionQueue {
public:
    explicit RegionQueue(std::size_t size = 1024)
        : region_(size, 0),
          queue_(region_, [this](std::u16string_view p) { problems.emplace_back(p); }) {}
    AgentProxyQueue& operator*() { return queue_; }
    AgentProxyQueue* operator->() { return &queue_; }
    std::vector<BYTE>& Region() { return region_; }
    // Writes `bytes` after the used ones and moves the used length past them, unchecked.
    void Put(std::span<const BYTE> bytes) {
        const DWORD used = queue_.UsedBytes();
        std::memcpy(region_.data() + used, bytes.data(), bytes.size());
        const DWORD newUsed = used + static_cast<DWORD>(bytes.size());
        std::memcpy(region_.data(), &newUsed, sizeof newUsed);
    }
    std::vector<std::u16string> problems;

private:
    std::vector<BYTE> region_;
    AgentProxyQueue queue_;
};

TEST(AgentProxyQueueTest, TwoReadersEachTakeARecordForEveryProviderOnceAndTakeTheirOwn) {
    RegionQueue queue;
    queue->Initialise(2);
    ASSERT_TRUE(queue->Append(Tagged(kAllProviders, 1)));
    ASSERT_TRUE(queue->Append(Tagged(kProviderA, 2)));
    ASSERT_TRUE(queue->Append(Tagged(kProviderB, 3)));

    // The first reader's copy says nobody took it before; the record stays for the second.
    const std::optional<std::vector<BYTE>> first = queue->Take(kProviderA, kReaderA, kBoth);
    EXPECT_EQ(TagOf(first), 1u);
    EXPECT_EQ(FieldAt(*first, offsetof(ACDREQUEST, dwReadCount)), 0u);
    EXPECT_EQ(queue->UsedBytes(), kQueueHeaderSize + 3 * 104);
    // The same reader comes back: it gets its own record, not the shared one again.
    EXPECT_EQ(TagOf(queue->Take(kProviderA, kReaderA, kBoth)), 2u);
    EXPECT_EQ(queue->UsedBytes(), kQueueHeaderSize + 2 * 104);
    EXPECT_FALSE(queue->Take(kProviderA, kReaderA, kBoth))
        << "only records it took or another provider's are left";

    const std::optional<std::vector<BYTE>> second = queue->Take(kProviderB, kReaderB, kBoth);
    EXPECT_EQ(TagOf(second), 1u);
    EXPECT_EQ(FieldAt(*second, offsetof(ACDREQUEST, dwReadCount)), 1u);
    EXPECT_EQ(queue->UsedBytes(), kQueueHeaderSize + 104) << "every reader has taken it";
    const std::vector<BYTE> before = queue.Region();
    EXPECT_FALSE(queue->Take(kProviderA, kReaderA, kBoth));
    EXPECT_EQ(queue.Region(), before) << "another provider's record stays in place";
    EXPECT_EQ(TagOf(queue->Take(kProviderB, kReaderB, kBoth)), 3u);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_TRUE(queue.problems.empty());
}

TEST(AgentProxyQueueTest, ARecordForEveryProviderWaitsOnlyForTheReadersAttached) {
    // Reader A took both records for every provider; reader B, also attached, took neither.
    const auto twoTakenByA = [](RegionQueue& queue) {
        queue->Initialise(2);
        ASSERT_TRUE(queue->Append(Tagged(kAllProviders, 1)));
        ASSERT_TRUE(queue->Append(Tagged(kAllProviders, 2)));
        ASSERT_EQ(TagOf(queue->Take(kProviderA, kReaderA, kBoth)), 1u);
        ASSERT_EQ(TagOf(queue->Take(kProviderA, kReaderA, kBoth)), 2u);
        ASSERT_EQ(queue->UsedBytes(), kQueueHeaderSize + 2 * 104);
    };

    // B leaves: what A has taken waits for nobody else.
    {
        RegionQueue queue;
        twoTakenByA(queue);
        queue->DropTakenByAll(kReaderA);
        EXPECT_TRUE(queue->IsEmpty());
    }
    // With nobody left, a record nobody took stays for the next reader.
    {
        RegionQueue queue;
        queue->Initialise(1);
        ASSERT_TRUE(queue->Append(Tagged(kAllProviders, 1)));
        ASSERT_TRUE(queue->Append(Tagged(kAllProviders, 2)));
        ASSERT_EQ(TagOf(queue->Take(kProviderA, kReaderA, kBoth)), 1u);
        queue->DropTakenByAll(0);
        EXPECT_EQ(queue->UsedBytes(), kQueueHeaderSize + 104);
        EXPECT_EQ(TagOf(queue->Take(kProviderB, kReaderB, kReaderB)), 2u);
        EXPECT_TRUE(queue->IsEmpty());
    }
    // A leaves and a new reader gets A's bit: it takes both records, each once.
    {
        RegionQueue queue;
        twoTakenByA(queue);
        queue->Forget(kReaderA);
        EXPECT_EQ(TagOf(queue->Take(kForeign, kReaderA, kBoth)), 1u);
        EXPECT_EQ(TagOf(queue->Take(kForeign, kReaderA, kBoth)), 2u);
        EXPECT_FALSE(queue->Take(kForeign, kReaderA, kBoth));
        EXPECT_EQ(TagOf(queue->Take(kProviderB, kReaderB, kBoth)), 1u);
        EXPECT_EQ(TagOf(queue->Take(kProviderB, kReaderB, kBoth)), 2u);
        EXPECT_TRUE(queue->IsEmpty());
    }
}

TEST(AgentProxyQueueTest, AppendWritesOnlyWholeRecordsForAnAttachedReader) {
    RegionQueue queue(8 + 2 * 104 + 50);
    queue->Initialise(0);
    EXPECT_FALSE(queue->Append(Tagged(kProviderA, 1))) << "nobody attached";
    queue->AddReaders(1);
    std::vector<BYTE> record = Tagged(kProviderA, 1);
    PutField(record, offsetof(ACDREQUEST, dwReadCount), 7);
    ASSERT_TRUE(queue->Append(record));
    EXPECT_EQ(FieldAt(queue.Region(), 8 + offsetof(ACDREQUEST, dwReadCount)), 0u);
    struct Row {
        const char* name;
        std::vector<BYTE> record;
    };
    std::vector<BYTE> lying = Tagged(kProviderA, 2);
    PutField(lying, 0, 4000);
    const Row refused[] = {
        {"shorter than its header", std::vector<BYTE>(50, 0)},
        {"a length field that is not its size", lying},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(queue->Append(row.record));
    }
    ASSERT_TRUE(queue->Append(Tagged(kProviderA, 3)));
    EXPECT_FALSE(queue->Append(Tagged(kProviderA, 4))) << "does not fit";
    queue->AddReaders(-5);
    EXPECT_EQ(queue->AttachedReaders(), 0u);
}

TEST(AgentProxyQueueTest, MalformedQueuesAndRecordsAreDroppedWithoutReadingPastTheRegion) {
    struct Row {
        const char* name;
        std::function<void(RegionQueue&)> fill;
        std::vector<DWORD> tagsTaken;  // taken by kProviderA until nothing comes
        DWORD usedAfter;
    };
    const auto badLength = [](DWORD length) {
        std::vector<BYTE> bytes = Tagged(kProviderA, 9);
        PutField(bytes, 0, length);
        return bytes;
    };
    const Row rows[] = {
        {"used length 0", [](RegionQueue& q) { PutField(q.Region(), 0, 0); }, {}, 8},
        {"used length past the region",
         [](RegionQueue& q) { PutField(q.Region(), 0, 4096); },
         {},
         8},
        {"a record of length 0", [&](RegionQueue& q) { q.Put(badLength(0)); }, {}, 8},
        {"a record shorter than its header", [&](RegionQueue& q) { q.Put(badLength(99)); }, {}, 8},
        {"a record longer than the queue holds",
         [&](RegionQueue& q) { q.Put(badLength(0xFFFFFFF0)); },
         {},
         8},
        {"a header cut off by the used length",
         [&](RegionQueue& q) { q.Put(std::vector<BYTE>(40, 0x77)); },
         {},
         8},
        {"a good record before a bad one",
         [&](RegionQueue& q) {
             q.Put(Tagged(kProviderA, 1));
             q.Put(badLength(3));
         },
         {1},
         8},
        {"another provider's record before a bad one",
         [&](RegionQueue& q) {
             q.Put(Tagged(kForeign, 1));
             q.Put(badLength(0));
         },
         {},
         8 + 104},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RegionQueue queue(512);  // exactly the region: AddressSanitizer sees any read past it
        queue->Initialise(1);
        row.fill(queue);
        std::vector<DWORD> taken;
        while (std::optional<std::vector<BYTE>> record =
                   queue->Take(kProviderA, kReaderA, kReaderA)) {
            taken.push_back(TagOf(record));
        }
        EXPECT_EQ(taken, row.tagsTaken);
        EXPECT_EQ(queue->UsedBytes(), row.usedAfter);
        EXPECT_EQ(queue.problems.size(), 1u);
        // The repaired queue takes records again.
        ASSERT_TRUE(queue->Append(Tagged(kProviderA, 5)));
        EXPECT_EQ(TagOf(queue->Take(kProviderA, kReaderA, kReaderA)), 5u);
    }
}

// ---- Two processes
// --------------------------------------------------------------------------------

// Runs the test peer with `args` and returns its exit status (-1 when it did not run).
int RunPeer(const std::vector<std::string>& args) {
    std::vector<std::string> all = {AGENT_PROXY_PEER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, AGENT_PROXY_PEER, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class AgentProxyProcessesTest : public testing::Test {
protected:
    ScopedMachineRoot root_;
    std::vector<std::u16string> problems_;
    AgentProxyQueue::ProblemSink sink_ = [this](std::u16string_view p) {
        problems_.emplace_back(p);
    };
};

TEST_F(AgentProxyProcessesTest, RecordsWrittenByAnotherProcessReachTheirReaders) {
    CAgentProxyChannel first(sink_);
    CAgentProxyChannel second(sink_);
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());
    const std::unique_ptr<AgentProxyApplication> proxy = AgentProxyApplication::Open();
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->OutReaders(), 2u);
    ASSERT_EQ(RunPeer({"records", std::to_string(kProviderA)}), 0);

    platform::StopSignal stop;
    bool stopped = false;
    EXPECT_EQ(TagOf(first.Read(kProviderA, stop, &stopped)), 1u);
    EXPECT_EQ(TagOf(second.Read(kProviderB, stop, &stopped)), 1u);
    EXPECT_EQ(TagOf(first.Read(kProviderA, stop, &stopped)), 2u);
    // Only another provider's record is left: nothing, and the queue still says it holds one.
    EXPECT_FALSE(first.Read(kProviderA, stop, &stopped));
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(proxy->OutSignalled());
    EXPECT_EQ(proxy->OutUsed(), kQueueHeaderSize + 104);
    second.Close();
    EXPECT_EQ(proxy->OutReaders(), 1u);
    EXPECT_TRUE(problems_.empty());

    // A stopped reader returns at once.
    stop.Set();
    EXPECT_FALSE(first.Read(kProviderA, stop, &stopped));
    EXPECT_TRUE(stopped);
}

TEST_F(AgentProxyProcessesTest, TwoLinksInOneProcessEachTakeARecordForEveryProviderOnce) {
    CAgentProxyChannel first(sink_);
    CAgentProxyChannel second(sink_);
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());
    const std::unique_ptr<AgentProxyApplication> proxy = AgentProxyApplication::Open();
    ASSERT_TRUE(proxy);
    ASSERT_TRUE(proxy->Send(Tagged(kAllProviders, 1)));
    ASSERT_TRUE(proxy->Send(Tagged(kProviderA, 2)));

    platform::StopSignal stop;
    EXPECT_EQ(TagOf(first.Read(kProviderA, stop, nullptr)), 1u);
    // The first link reads again before the second: its own record, then nothing.
    EXPECT_EQ(TagOf(first.Read(kProviderA, stop, nullptr)), 2u);
    EXPECT_FALSE(first.Read(kProviderA, stop, nullptr));
    EXPECT_EQ(proxy->OutUsed(), kQueueHeaderSize + 104) << "kept for the second link";
    ASSERT_TRUE(proxy->OutSignalled()) << "kept for the second link";
    EXPECT_EQ(TagOf(second.Read(kProviderB, stop, nullptr)), 1u);
    EXPECT_EQ(proxy->OutUsed(), kQueueHeaderSize);
    EXPECT_FALSE(proxy->OutSignalled());

    // The second link leaves while a record only the first has taken waits for it: the record
    // goes with it, and the queue's event with the record.
    ASSERT_TRUE(proxy->Send(Tagged(kAllProviders, 3)));
    EXPECT_EQ(TagOf(first.Read(kProviderA, stop, nullptr)), 3u);
    second.Close();
    EXPECT_EQ(proxy->OutUsed(), kQueueHeaderSize);
    EXPECT_FALSE(proxy->OutSignalled());
    EXPECT_TRUE(problems_.empty());
}

TEST_F(AgentProxyProcessesTest, AFailedOpenLeavesNoReaderBehind) {
    CAgentProxyChannel first(sink_);
    ASSERT_TRUE(first.Open());
    const std::unique_ptr<AgentProxyApplication> proxy = AgentProxyApplication::Open();
    ASSERT_TRUE(proxy);
    // A second link's open runs out of time on one queue's semaphore (a proxy holding it).
    for (const char16_t* held : {u"AgentProx_Ins", u"AgentProx_Outs"}) {
        SCOPED_TRACE(std::string(held, held + std::char_traits<char16_t>::length(held)));
        const auto lock = platform::NamedSemaphore::CreateOrOpen(held, 1, 1);
        ASSERT_TRUE(lock && lock->Wait(0));
        CAgentProxyChannel second(sink_, /*lockWaitMs=*/20);
        EXPECT_FALSE(second.Open());
        EXPECT_FALSE(second.IsConnected());
        ASSERT_TRUE(lock->Release());
        EXPECT_EQ(proxy->OutReaders(), 1u);

        // A record for every provider waits for the one link attached only.
        ASSERT_TRUE(proxy->Send(Tagged(kAllProviders, 1)));
        platform::StopSignal stop;
        EXPECT_EQ(TagOf(first.Read(kProviderA, stop, nullptr)), 1u);
        EXPECT_EQ(proxy->OutUsed(), kQueueHeaderSize);
    }
    EXPECT_EQ(problems_.size(), 2u) << "each time-out is reported";

    // The failed opens hold no reader bit: 31 more links attach.
    std::vector<std::unique_ptr<CAgentProxyChannel>> more;
    for (int n = 0; n < 31; ++n) {
        more.push_back(std::make_unique<CAgentProxyChannel>(sink_));
        ASSERT_TRUE(more.back()->Open()) << n;
    }
    EXPECT_EQ(proxy->OutReaders(), 32u);
    CAgentProxyChannel tooMany(sink_);
    EXPECT_FALSE(tooMany.Open());
    EXPECT_EQ(proxy->OutReaders(), 32u);
}

TEST_F(AgentProxyProcessesTest, AMalformedRecordFromAnotherProcessIsDropped) {
    CAgentProxyChannel channel(sink_);
    ASSERT_TRUE(channel.Open());
    const std::unique_ptr<AgentProxyApplication> proxy = AgentProxyApplication::Open();
    ASSERT_TRUE(proxy);
    ASSERT_EQ(RunPeer({"malformed", std::to_string(kProviderA)}), 0);
    platform::StopSignal stop;
    EXPECT_EQ(TagOf(channel.Read(kProviderA, stop, nullptr)), 4u);
    EXPECT_FALSE(channel.Read(kProviderA, stop, nullptr));
    EXPECT_EQ(problems_.size(), 1u);
    EXPECT_EQ(proxy->OutUsed(), kQueueHeaderSize);
    EXPECT_FALSE(proxy->OutSignalled());
}

}  // namespace
}  // namespace vxtest
