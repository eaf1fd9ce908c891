/*
 * Tests the service-provider core through its exported TSPI entry points and the TestProvider
 * fixture. It covers version negotiation, the one-device-per-provider-id bookkeeping of
 * providerInit and providerShutdown, and the library timer thread that ticks timed calls and frees
 * released ones. Several tests pick the device class by name through dynamic-creation factories,
 * which injects devices that wait for each other, refuse, throw or record the thread that
 * destroyed them. A ManualClock override lets tests run the timer's passes by hand at chosen
 * ticks. Watchdogs end the concurrency tests if they hang.
 */
#include "framework/CServiceProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <barrier>
#include <latch>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "framework/CDebugLoggerBase.h"
#include "framework/CTSPIDevice.h"
#include "framework/DynamicCreate.h"
#include "framework/Trace.h"
#include "platform/Clock.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "tapi/Tspi.h"
#include "tapi/TapiStructs.h"
#include "tests/framework/FrameworkTestObjects.h"
#include "tests/framework/Watchdog.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

// Whether a thread of this process carries the library timer's name.
bool LibraryTimerThreadExists() {
    // Scans every thread of the process under /proc/self/task and compares its comm name, so the
    // real thread is seen apart from the provider's own running flag; comm holds at most 15
    // characters, so a longer kThreadName could never match.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // getline drops the newline that ends the comm file, so the comparison below is exact.
        std::getline(comm, name);
        if (name == LibraryTimer::kThreadName) return true;
    }
    return false;
}

using vxtest::TestCall;
using vxtest::TestProvider;

// Profile key the tests create under the scoped machine root, and the provider reads its DWORD
// values and DebugLevel from it.
constexpr std::u16string_view kProfileKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\TestProvider";

// Member order matters: root_ is built before provider_ and destroyed after it, so the provider
// sees the scoped registry for its whole life.
class ServiceProviderTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed and puts the trace level back to following the
    // registry, undoing tests that force a level with SetTraceLevel.
    ~ServiceProviderTest() override { SetTraceLevel(CDebugLoggerBase::kFollowRegistry); }

    // A released call: on the deleted-call list, waiting for the library timer.
    void ReleaseNewCall(DWORD callId) {
        // Not deleted here: after Release the deleted-call list holds the call, and a timer sweep
        // or the last shut-down destroys it, which the destroyed counter shows.
        auto* call = new TestCall;
        call->Init(callId);
        call->Release();
    }

    vxtest::ScopedMachineRoot root_;
    TestProvider provider_;
};

TEST_F(ServiceProviderTest, NegotiatesTheProviderWideVersion) {
    struct Case {
        DWORD low;
        DWORD high;
        LONG result;
        DWORD version;
    };
    // The provider accepts 0x00010003 to 0x00030001 and answers the highest version inside both
    // ranges; for example, 0x00010003-0x00040000 is cut to 0x00030001. When the ranges do not meet
    // (high below 0x00010003, low above 0x00030001, or low above high), the call fails but still
    // writes 0x00030001.
    const Case cases[] = {
        {0x00010004, 0x00020002, 0, 0x00020002},
        {0x00010003, 0x00030001, 0, 0x00030001},
        {0x00010003, 0x00040000, 0, 0x00030001},
        {0x00010003, 0x00010003, 0, 0x00010003},
        {0x00010003, 0x00010002, LINEERR_INCOMPATIBLEAPIVERSION, 0x00030001},
        {0x00030002, 0x00040000, LINEERR_INCOMPATIBLEAPIVERSION, 0x00030001},
        {0x00020000, 0x00010005, LINEERR_INCOMPATIBLEAPIVERSION, 0x00030001},  // low above high
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.low << "-" << c.high);
        // Reset each round so a value left by the previous case cannot pass the check.
        DWORD version = 0;
        // Device id 0xFFFFFFFF asks for the provider-wide negotiation rather than one device's.
        EXPECT_EQ(TSPI_lineNegotiateTSPIVersion(0xFFFFFFFF, c.low, c.high, &version), c.result);
        EXPECT_EQ(version, c.version);
    }
    // A null output pointer is refused before any negotiation.
    EXPECT_EQ(TSPI_lineNegotiateTSPIVersion(0xFFFFFFFF, 0x00010003, 0x00030001, nullptr),
              LINEERR_INVALPARAM);
    DWORD version = 0;
    // No providerInit has run in this test, so a concrete device id is refused as bad.
    EXPECT_EQ(TSPI_lineNegotiateTSPIVersion(7, 0x00010003, 0x00030001, &version),
              LINEERR_BADDEVICEID);
}

TEST_F(ServiceProviderTest, InitCreatesOneDevicePerProviderIdAndRunsTheTimerUntilTheLast) {
    // Seeded with 99 so the check below proves providerInit writes the options word, here 0.
    DWORD options = 99;
    // Provider id 5 is the second argument; the line and phone bases and counts are all 0.
    ASSERT_EQ(TSPI_providerInit(0x00030001, 5, 0, 0, 0, 0, nullptr, &options), 0);
    EXPECT_EQ(options, 0u);
    ASSERT_EQ(provider_.GetDeviceCount(), 1u);
    EXPECT_EQ(provider_.GetDeviceByIndex(0)->GetProviderID(), 5u);
    // The first device starts the library timer; both the flag and the real thread are checked.
    EXPECT_TRUE(provider_.IsLibraryTimerRunning());
    EXPECT_TRUE(LibraryTimerThreadExists());

    // A second init with the same provider id is refused with -10 and lists no new device; a
    // different id then adds a second one.
    EXPECT_EQ(TSPI_providerInit(0x00030001, 5, 0, 0, 0, 0, nullptr, &options), -10);
    EXPECT_EQ(provider_.GetDeviceCount(), 1u);
    ASSERT_EQ(TSPI_providerInit(0x00030001, 6, 0, 0, 0, 0, nullptr, &options), 0);
    EXPECT_EQ(provider_.GetDeviceCount(), 2u);

    // Shutting down an id that was never initialised reports no device and leaves the listed ones
    // alone.
    EXPECT_EQ(TSPI_providerShutdown(0x00030001, 42), LINEERR_NODEVICE);
    ASSERT_EQ(TSPI_providerShutdown(0x00030001, 5), 0);
    // Provider 6 is still listed, so the timer keeps running.
    EXPECT_TRUE(provider_.IsLibraryTimerRunning());

    // The last shut-down stops the timer thread, which deletes the calls still waiting.
    TestCall::destroyed = 0;
    // Without a clock override these calls are far too young for a sweep, so only the final
    // shut-down can free them.
    ReleaseNewCall(1);
    ReleaseNewCall(2);
    ASSERT_EQ(TSPI_providerShutdown(0x00030001, 6), 0);
    EXPECT_FALSE(provider_.IsLibraryTimerRunning());
    EXPECT_FALSE(LibraryTimerThreadExists());
    // Stopping the timer empties the deleted-call list and destroys both calls.
    EXPECT_EQ(provider_.GetLibraryTimer().DeletedCallCount(), 0u);
    EXPECT_EQ(TestCall::destroyed.load(), 2);
    EXPECT_EQ(provider_.GetDeviceCount(), 0u);

    // A later providerInit starts a fresh timer thread.
    ASSERT_EQ(TSPI_providerInit(0x00030001, 5, 0, 0, 0, 0, nullptr, &options), 0);
    EXPECT_TRUE(provider_.IsLibraryTimerRunning());
    ASSERT_EQ(TSPI_providerShutdown(0x00030001, 5), 0);
}

TEST_F(ServiceProviderTest, AnInitDuringTheLastShutdownGetsARunningTimer) {
    // The general level makes the provider emit the final-exit line that the hook waits for.
    SetTraceLevel(trace_level::kGeneral);
    // Starts at 1, so the check below fails if the hook never ran.
    std::atomic<LONG> initResult{1};
    // TAPI starts provider 6 while the shut-down of provider 5, the last one, is on its way out.
    provider_.SetTraceHook([&](std::u16string_view line) {
        if (line != u"Performing final exit for the provider\n") return;
        // Cleared before re-entering, so the trace lines of the nested init cannot trigger the
        // hook again.
        provider_.SetTraceHook(nullptr);
        // Runs from inside the hook, while providerShutdown for provider 5 has not yet returned.
        initResult = TSPI_providerInit(0x00030001, 6, 0, 0, 0, 0, nullptr, nullptr);
    });
    ASSERT_EQ(TSPI_providerInit(0x00030001, 5, 0, 0, 0, 0, nullptr, nullptr), 0);
    ASSERT_EQ(TSPI_providerShutdown(0x00030001, 5), 0);
    ASSERT_EQ(initResult.load(), 0);

    // Only provider 6 remains listed, and it must have a live timer thread behind it.
    ASSERT_EQ(provider_.GetDeviceCount(), 1u);
    EXPECT_TRUE(provider_.IsLibraryTimerRunning()) << "a listed device without a timer";
    EXPECT_TRUE(LibraryTimerThreadExists());
    ASSERT_EQ(TSPI_providerShutdown(0x00030001, 6), 0);
    EXPECT_FALSE(provider_.IsLibraryTimerRunning());
}

// Holds each Init until two have started, so that both inits pass the early duplicate check.
class MeetingDevice : public CTSPIDevice {
public:
    // Set by the test; each Init waits here until both concurrent inits have arrived. Being static
    // inline, one barrier and one counter serve every instance.
    static inline std::barrier<>* meeting = nullptr;
    // Counts destructions, so the test can see that the losing device is freed.
    static inline std::atomic<int> destroyed{0};
    ~MeetingDevice() override { destroyed.fetch_add(1); }
    bool Init(DWORD providerId, DWORD lineIdBase, DWORD phoneIdBase, DWORD lineCount,
              DWORD phoneCount, HPROVIDER providerHandle,
              ASYNC_COMPLETION completionProc) override {
        // Both threads wait here after passing the early duplicate check, so the duplicate id can
        // only be caught later, when the device is listed.
        meeting->arrive_and_wait();
        return CTSPIDevice::Init(providerId, lineIdBase, phoneIdBase, lineCount, phoneCount,
                                 providerHandle, completionProc);
    }
};
// Registers MeetingDevice under this name so SetDeviceClassName can select it; the factory has
// static storage and lasts the whole run.
const TDynamicCreate::TFactory<MeetingDevice> meetingFactory("MeetingDevice");

TEST_F(ServiceProviderTest, TwoConcurrentInitsWithOneIdListOneDevice) {
    // A barrier that never opens would hang the test; the watchdog ends it instead.
    vxtest::Watchdog watchdog("concurrent providerInit");
    std::barrier<> meeting(2);
    MeetingDevice::meeting = &meeting;
    MeetingDevice::destroyed = 0;
    provider_.SetDeviceClassName("MeetingDevice");
    // Seeded with 1, a value neither expected result takes, so a slot left unwritten fails the
    // check.
    LONG results[2] = {1, 1};
    std::thread first([&] { results[0] = TSPI_providerInit(0x00030001, 5, 0, 0, 0, 0, nullptr, nullptr); });
    std::thread second([&] { results[1] = TSPI_providerInit(0x00030001, 5, 0, 0, 0, 0, nullptr, nullptr); });
    first.join();
    second.join();

    // Which thread wins is not fixed, so the results are sorted; the expected order puts
    // kDuplicateProviderId before 0, so it must be negative.
    std::vector<LONG> sorted(std::begin(results), std::end(results));
    std::ranges::sort(sorted);
    EXPECT_EQ(sorted, (std::vector<LONG>{CServiceProvider::kDuplicateProviderId, 0}));
    EXPECT_EQ(provider_.GetDeviceCount(), 1u);
    EXPECT_EQ(MeetingDevice::destroyed.load(), 1) << "the loser's device is released";
    EXPECT_TRUE(provider_.IsLibraryTimerRunning());
    ASSERT_EQ(TSPI_providerShutdown(0x00030001, 5), 0);
    // The shut-down frees the winner's device, which brings the count to 2.
    EXPECT_EQ(MeetingDevice::destroyed.load(), 2);
}

// Records the thread that destroyed it.
class RecordingDevice : public CTSPIDevice {
public:
    // Thread id of the destructor, written when the last reference goes.
    static inline std::atomic<DWORD> destroyedOn{0};
    ~RecordingDevice() override { destroyedOn = platform::CurrentThreadId(); }
};
const TDynamicCreate::TFactory<RecordingDevice> recordingFactory("RecordingDevice");

TEST_F(ServiceProviderTest, ShutdownReturnsOnlyAfterTheDevicesLastReference) {
    vxtest::Watchdog watchdog("providerShutdown with a reference held elsewhere");
    RecordingDevice::destroyedOn = 0;
    provider_.SetDeviceClassName("RecordingDevice");
    ASSERT_EQ(TSPI_providerInit(0x00030001, 5, 0, 0, 0, 0, nullptr, nullptr), 0);
    // A second reference outside the provider, taken before the shut-down starts.
    RefPtr<CTSPIDevice> extra = provider_.FindDevice(5);
    ASSERT_TRUE(extra);
    DWORD holderId = 0;
    // The latch makes sure the holder thread owns the reference before the shut-down begins.
    std::latch holding(1);
    std::thread holder([&] {
        holderId = platform::CurrentThreadId();
        // Moving the reference empties extra, so this thread holds the only outside reference.
        RefPtr<CTSPIDevice> mine = std::move(extra);
        holding.count_down();
        // Gives the reference back only once the shut-down has given back all of its own.
        while (mine->RefCount() != 1) std::this_thread::yield();
    });
    holding.wait();
    // providerShutdown must block until the holder lets go, so the destructor runs on the holder's
    // thread.
    ASSERT_EQ(TSPI_providerShutdown(0x00030001, 5), 0);
    EXPECT_EQ(RecordingDevice::destroyedOn.load(), holderId)
        << "shut-down returned before the other thread released the device";
    holder.join();
}

// Kept outside the fixture, so the provider can be destroyed inside the scope while its traced
// lines are checked afterwards.
TEST(ServiceProviderLifetime, TheTimerEndsBeforeTheSubclassIsDestroyed) {
    vxtest::ScopedMachineRoot root;
    // The thread level makes the timer thread trace its own start and end.
    SetTraceLevel(trace_level::kThreads);
    std::vector<std::u16string> lines;
    {
        auto provider = std::make_unique<TestProvider>();
        // OnDestroyed hands over the traced lines when the TestProvider is destroyed; they are
        // moved out so they outlive it.
        provider->OnDestroyed([&](std::vector<std::u16string> traced) { lines = std::move(traced); });
        ASSERT_EQ(TSPI_providerInit(0x00030001, 5, 0, 0, 0, 0, nullptr, nullptr), 0);
        ASSERT_TRUE(provider->IsLibraryTimerRunning());
    }
    // Reset by hand, since no fixture destructor does it here.
    SetTraceLevel(CDebugLoggerBase::kFollowRegistry);
    // The timer's last trace reached the subclass: it ran while the subclass was whole.
    const bool ended = std::ranges::any_of(lines, [](const std::u16string& line) {
        // Matches the timer thread's closing line whatever id stands between the parentheses.
        return line.starts_with(u"LibraryTimerThread(") && line.ends_with(u") ending\n");
    });
    EXPECT_TRUE(ended);
}

// A call whose timer hook only tries its lock, as the hooks must, and counts its tries.
class TryingCall : public CTSPICallAppearance {
public:
    // Lock(0) only tries and gives up at once if another thread holds the lock, so the timer never
    // waits while it holds the provider's section.
    bool OnTimer() override {
        if (Lock(0)) Unlock();
        tries.fetch_add(1);
        return false;  // stays on the list
    }
    // Counted on every pass, whether the try won or not; the workers spin on it to learn that a
    // try has happened.
    std::atomic<int> tries{0};
};

// Threads take a call's lock, enter the provider's section to time the call, and keep the lock
// until the timer's next try; the timer holds the section and tries the call's lock. A try that
// waited for a hold would deadlock with such a thread; the watchdog ends the run then.
TEST_F(ServiceProviderTest, TimerPassesNeverDeadlockWithCallLockHolders) {
    vxtest::Watchdog watchdog("timer passes against call-lock holders");
    // Owned by the test and released at its end.
    auto* call = new TryingCall;
    call->Init(1);
    // Listed once before the workers start.
    provider_.AddCallToTimerList(call);
    std::atomic<bool> stop{false};
    // Each worker takes the call's lock first and then enters the provider's section through
    // AddCallToTimerList, the opposite order to the timer's.
    const auto lockThenTime = [&] {
        while (!stop.load()) {
            ASSERT_TRUE(call->Lock(INFINITE));
            // The call is already listed, so this only takes the provider's section and adds no
            // second entry, as the count at the end checks.
            provider_.AddCallToTimerList(call);
            const int seen = call->tries.load();
            // A tight spin: the release then falls right into the timer's next try.
            while (!stop.load() && call->tries.load() == seen) {
            }
            call->Unlock();
        }
    };
    std::thread worker(lockThenTime);
    std::thread otherWorker(lockThenTime);
    // The 100000 passes run on this thread, each trying the call's lock against the workers'
    // holds.
    for (int pass = 0; pass < 100000; ++pass) provider_.GetLibraryTimer().RunPass();
    stop.store(true);
    worker.join();
    otherWorker.join();
    EXPECT_EQ(call->GetSyncObject().LockCount(), -1);
    // The repeated AddCallToTimerList calls left a single entry.
    EXPECT_EQ(provider_.GetLibraryTimer().TimedCallCount(), 1u);
    call->Release();
}

// Selected by name to make Init fail by returning false.
class RefusingDevice : public CTSPIDevice {
public:
    bool Init(DWORD, DWORD, DWORD, DWORD, DWORD, HPROVIDER, ASYNC_COMPLETION) override {
        return false;
    }
};
const TDynamicCreate::TFactory<RefusingDevice> refusingFactory("RefusingDevice");

class ThrowingDevice : public CTSPIDevice {
public:
    bool Init(DWORD, DWORD, DWORD, DWORD, DWORD, HPROVIDER, ASYNC_COMPLETION) override {
        throw std::runtime_error("device start failed");
    }
};
const TDynamicCreate::TFactory<ThrowingDevice> throwingFactory("ThrowingDevice");

TEST_F(ServiceProviderTest, InitWithoutAUsableDeviceFailsCleanly) {
    struct Case {
        const char* className;
        LONG result;
    };
    // An unknown class name and a refusing Init both report no device, and a throwing Init reports
    // a failed operation. After each, nothing is listed and the timer is not running.
    const Case cases[] = {
        {"NoSuchDevice", LINEERR_NODEVICE},
        {"RefusingDevice", LINEERR_NODEVICE},
        {"ThrowingDevice", LINEERR_OPERATIONFAILED},  // the exception stops at the export
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        provider_.SetDeviceClassName(c.className);
        // Provider id 9 is reused each round, which works only because no failing init lists it.
        EXPECT_EQ(TSPI_providerInit(0x00030001, 9, 0, 0, 0, 0, nullptr, nullptr), c.result);
        EXPECT_EQ(provider_.GetDeviceCount(), 0u);
        EXPECT_FALSE(provider_.IsLibraryTimerRunning());
    }
}

// DeletedCallDelay maps the count of waiting calls to a delay: up to 50 calls wait 5000 ms, 51 to
// 100 wait 1666 ms, and from 101 they wait 2500 ms. A call is freed only once it has waited longer
// than the delay.
TEST_F(ServiceProviderTest, DeletedCallsWaitLongerWhenFewAreWaiting) {
    struct Case {
        std::size_t calls;
        DWORD delay;
    };
    const Case cases[] = {{30, 5000}, {50, 5000}, {51, 1666}, {80, 1666}, {100, 1666},
                          {101, 2500}, {150, 2500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        EXPECT_EQ(LibraryTimer::DeletedCallDelay(c.calls), c.delay);

        // 0xFFFFF000 is 4096 ms before the 32-bit tick wraps, so in the 5000 ms cases the tick
        // reads 904 at the deadline; the shorter delays stay below the wrap.
        platform::ManualClock clock(0xFFFFF000u);  // the delay runs across the tick's wrap
        // Scoped override: the provider's timer reads this clock until the round ends.
        platform::ScopedClockOverride useClock(clock);
        TestCall::destroyed = 0;
        // Call ids 0 to calls-1, all put on the deleted-call list at the same tick.
        for (std::size_t i = 0; i < c.calls; ++i) ReleaseNewCall(static_cast<DWORD>(i));
        ASSERT_EQ(provider_.GetLibraryTimer().DeletedCallCount(), c.calls);

        // Exactly the delay, which is not yet enough to free the calls.
        clock.AdvanceMs(c.delay);
        provider_.GetLibraryTimer().RunPass();
        EXPECT_EQ(provider_.GetLibraryTimer().DeletedCallCount(), c.calls) << "not more than the delay yet";
        clock.AdvanceMs(1);
        provider_.GetLibraryTimer().RunPass();
        EXPECT_EQ(provider_.GetLibraryTimer().DeletedCallCount(), 0u);
        EXPECT_EQ(TestCall::destroyed.load(), static_cast<int>(c.calls));
    }
}

TEST_F(ServiceProviderTest, SweepStopsAtTheFirstCallTooYoung) {
    platform::ManualClock clock(1000);
    platform::ScopedClockOverride useClock(clock);
    TestCall::destroyed = 0;
    ReleaseNewCall(1);
    clock.AdvanceMs(3000);
    ReleaseNewCall(2);
    // The sweep goes from the oldest entry and stops at the first one still under the 5000 ms
    // delay for two calls, so the second call stays listed.
    clock.AdvanceMs(2001);  // the first waited 5001 ms, the second 2001 ms
    provider_.GetLibraryTimer().RunPass();
    EXPECT_EQ(TestCall::destroyed.load(), 1);
    EXPECT_EQ(provider_.GetLibraryTimer().DeletedCallCount(), 1u);
}

TEST_F(ServiceProviderTest, TimedCallsAreTickedUntilDoneAndLeaveWhenReleased) {
    platform::ManualClock clock(0);
    platform::ScopedClockOverride useClock(clock);
    TestCall::destroyed = 0;
    auto* staying = new TestCall;
    // Stays on the timed list for two ticks, then leaves by itself.
    staying->ticksToLeave = 2;
    staying->Init(1);
    auto* released = new TestCall;
    // So many ticks that only the Release can take this call off the list.
    released->ticksToLeave = 1000;
    released->Init(2);
    provider_.AddCallToTimerList(staying);
    provider_.AddCallToTimerList(staying);  // once only
    provider_.AddCallToTimerList(released);
    EXPECT_EQ(provider_.GetLibraryTimer().TimedCallCount(), 2u);

    provider_.GetLibraryTimer().RunPass();
    EXPECT_EQ(staying->ticks, 1);
    EXPECT_EQ(provider_.GetLibraryTimer().TimedCallCount(), 2u);

    // Released while timed: it leaves the timed list at once, so the timer never ticks the
    // freed call (AddressSanitizer would report it).
    released->Release();
    EXPECT_EQ(provider_.GetLibraryTimer().TimedCallCount(), 1u);
    provider_.AddCallToTimerList(released);  // a call being released is not taken again
    EXPECT_EQ(provider_.GetLibraryTimer().TimedCallCount(), 1u);
    // 5001 ms passes the 5000 ms delay for one waiting call, so the next pass frees the released
    // call and gives the staying call its second and last tick.
    clock.AdvanceMs(5001);
    provider_.GetLibraryTimer().RunPass();
    EXPECT_EQ(TestCall::destroyed.load(), 1);
    EXPECT_EQ(staying->ticks, 2);
    EXPECT_EQ(provider_.GetLibraryTimer().TimedCallCount(), 0u);
    // The staying call is off the list now and gets no more ticks.
    provider_.GetLibraryTimer().RunPass();
    EXPECT_EQ(staying->ticks, 2);
    staying->Release();
}

// Loads the built provider library and records in the provider's mask which TSPI functions it
// exports.
TEST_F(ServiceProviderTest, ExportedFunctionMaskFollowsTheProviderLibrary) {
    std::string error;
    const platform::Module library = platform::Module::Load(VXTAPI_LIBRARY_PATH, &error);
    ASSERT_TRUE(library.IsLoaded()) << error;
    provider_.DetectExportedFunctions(library);
    std::vector<std::size_t> exported;
    // Goes two past kTspiFunctionCount, so indexes beyond the table are asked as well.
    for (std::size_t i = 0; i < kTspiFunctionCount + 2; ++i) {
        if (provider_.IsFunctionExported(i)) exported.push_back(i);
    }
    // Indexes of the exported functions; any change to the library's exports changes this list.
    EXPECT_EQ(exported, (std::vector<std::size_t>{2, 6, 17, 18, 19, 20, 22, 26, 34, 35, 46}));
}

TEST_F(ServiceProviderTest, ProfileDWordsLiveUnderTheTelephonyKey) {
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(kProfileKey, key), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(u"UseTspUI", 1), ERROR_SUCCESS);
    // A string and a two-byte DWORD are stored to show that ReadProfileDWord answers 0 for
    // anything that is not a full DWORD.
    ASSERT_EQ(key.SetString(u"Text", u"12"), ERROR_SUCCESS);
    const BYTE shortValue[] = {1, 2};
    ASSERT_EQ(key.SetValue(u"Short", REG_DWORD, shortValue), ERROR_SUCCESS);
    platform::RegistryKey device;
    // Device values live in a DeviceN subkey: id 7 reads Device7, and id 0 reads the key itself.
    ASSERT_EQ(key.CreateKey(u"Device7", device), ERROR_SUCCESS);
    ASSERT_EQ(device.SetDword(u"LineCount", 3), ERROR_SUCCESS);

    EXPECT_EQ(provider_.ReadProfileDWord(0, u"UseTspUI"), 1u);
    EXPECT_EQ(provider_.ReadProfileDWord(0, u"Text"), 0u);
    EXPECT_EQ(provider_.ReadProfileDWord(0, u"Short"), 0u);
    // A missing value also reads as 0, so a caller cannot tell it from a stored 0.
    EXPECT_EQ(provider_.ReadProfileDWord(0, u"Missing"), 0u);
    EXPECT_EQ(provider_.ReadProfileDWord(7, u"LineCount"), 3u);
    EXPECT_EQ(provider_.ReadProfileDWord(8, u"LineCount"), 0u);

    DWORD lines = 99;
    DWORD phones = 99;
    // EnumDevices for provider 7 takes LineCount from Device7 and reports 0 phones, since none are
    // stored.
    EXPECT_EQ(TSPI_providerEnumDevices(7, &lines, &phones, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(phones, 0u);

    // Id 9 is written under the value name Count, as the read-back shows.
    ASSERT_TRUE(provider_.WriteProfileDWord(9, 4));
    EXPECT_EQ(provider_.ReadProfileDWord(9, u"Count"), 4u);
}

TEST_F(ServiceProviderTest, DeviceClassCopiesIntoAVarString) {
    // A class maps a name to a block of bytes, four of them here.
    DeviceClassMap classes;
    const BYTE data[] = {0x0A, 0, 0, 0};
    ASSERT_TRUE(provider_.AddDeviceClass(classes, u"tapi/line", data));
    const std::optional<DEVICECLASSENTRY> entry = provider_.FindDeviceClass(classes, u"tapi/line");
    ASSERT_TRUE(entry.has_value());

    struct Case {
        const char* name;
        DWORD totalSize;
        LONG result;
        DWORD neededSize;
        DWORD stringSize;
    };
    // With room for everything, the four bytes go right after the fixed part. With only the fixed
    // part, the call succeeds, copies nothing and reports the needed size. Below the fixed part,
    // it fails and fills in neither size.
    const Case cases[] = {
        {"room for all", sizeof(VARSTRING) + 4, 0, sizeof(VARSTRING) + 4, 4},
        {"fixed part only", sizeof(VARSTRING), 0, sizeof(VARSTRING) + 4, 0},
        {"smaller than the fixed part", sizeof(VARSTRING) - 1, LINEERR_STRUCTURETOOSMALL, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sized exactly to dwTotalSize, so any write past it lands outside the vector.
        std::vector<BYTE> memory(c.totalSize, 0);
        auto* target = reinterpret_cast<VARSTRING*>(memory.data());
        target->dwTotalSize = c.totalSize;
        EXPECT_EQ(provider_.CopyDeviceClassToVarString(*entry, target, nullptr), c.result);
        EXPECT_EQ(target->dwNeededSize, c.neededSize);
        EXPECT_EQ(target->dwStringSize, c.stringSize);
        if (c.stringSize != 0) {
            EXPECT_EQ(target->dwStringFormat, STRINGFORMAT_BINARY);
            EXPECT_EQ(target->dwStringOffset, sizeof(VARSTRING));
            EXPECT_EQ(std::memcmp(memory.data() + sizeof(VARSTRING), data, 4), 0);
        }
    }
    EXPECT_TRUE(provider_.RemoveDeviceClass(classes, u"tapi/line"));
    // A second removal finds nothing and returns false.
    EXPECT_FALSE(provider_.RemoveDeviceClass(classes, u"tapi/line"));
}

TEST_F(ServiceProviderTest, TraceLevelGatesTheLinesAndFollowsTheRegistry) {
    EXPECT_EQ(GetTraceLevel(), 0u) << "no DebugLevel value: nothing is traced";
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(kProfileKey, key), ERROR_SUCCESS);
    // Written after the first read, and the next GetTraceLevel sees it, so the level is read from
    // the registry rather than kept.
    ASSERT_EQ(key.SetDword(u"DebugLevel", 0x100), ERROR_SUCCESS);
    EXPECT_EQ(GetTraceLevel(), 0x100u);

    ReleaseNewCall(1);  // traced at level 0x100
    // An explicit level overrides the registry until kFollowRegistry is set again.
    SetTraceLevel(0x40);
    EXPECT_EQ(GetTraceLevel(), 0x40u);
    ReleaseNewCall(2);  // not traced
    TraceOutW(u"direct\n");  // no level check
    // Two lines: the marking line of call 1 and the direct one; call 2's line at 0x100 was dropped
    // under level 0x40.
    const std::vector<std::u16string> lines = provider_.TraceLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with(u"Marking call <0x")) << "got another line";
    EXPECT_EQ(lines[1], u"direct\n");

    SetTraceLevel(CDebugLoggerBase::kFollowRegistry);
    EXPECT_EQ(GetTraceLevel(), 0x100u);
}

TEST_F(ServiceProviderTest, IdentifiesTheUserInterfaceLibrary) {
    WCHAR buffer[64];
    // Writes the UI library's file name into the caller's buffer; a null buffer is refused.
    ASSERT_EQ(TSPI_providerUIIdentify(buffer), 0);
    EXPECT_EQ(std::u16string_view(buffer), u"vxtapiui.dll");
    EXPECT_EQ(TSPI_providerUIIdentify(nullptr), LINEERR_INVALPARAM);
}

}  // namespace
