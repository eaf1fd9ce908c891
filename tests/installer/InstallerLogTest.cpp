/*
 * Tests the installer's log: the shape of each line, the level thresholds for the two outputs,
 * messages taken as data, the length bound, per-thread IDs, and which standard stream each output
 * uses. The fixture fixes the wall clock and the time zone, so every line starts with the same
 * time stamp. It also swaps in capturing sinks for the console and the debugger, so tests read the
 * lines back instead of printing them. Output levels are global state, so both the fixture and the
 * fixture-less test set them to the default before logging.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <thread>

#include "installer/InstallerLog.h"
#include "platform/Clock.h"
#include "platform/Thread.h"
#include "platform/WideText.h"
#include "tests/support/CapturingLogSink.h"

namespace vxtspinstaller {
namespace {

using namespace std::chrono;
using testing::CapturingLogSink;

// 7 March, 14:05:09.042 UTC; the local zone is UTC during these tests.
const sys_time<milliseconds> kNow =
    sys_days(year(2024) / 3 / 7) + hours(14) + minutes(5) + seconds(9) + milliseconds(42);

// The current thread's ID as unsigned decimal, the form the `[TID=...]` field takes.
std::u16string Tid() { return platform::WideFormat(u"%u", platform::CurrentThreadId()); }

// Members are built in declaration order, so `clock_` exists before `useClock_` installs it, and
// both sinks exist before `useSinks_` routes the log to them.
class InstallerLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous TZ is kept, or its absence is recorded, so that TearDown can put back
        // exactly what was there.
        if (const char* zone = std::getenv("TZ")) previousZone_ = zone;
        // With UTC0 the local time equals `kNow`, which is 7 March 14:05:09.042 and prints as
        // "03/07 14:05:09:0042": month/day, then milliseconds in four digits.
        setenv("TZ", "UTC0", 1);
        tzset();
        // Levels set by an earlier test would otherwise carry over into this one.
        SetConsoleLevel(kDefaultLogLevel);
        SetDebuggerLevel(kDefaultLogLevel);
    }
    // Levels go back to the default first, then TZ is restored or removed, and tzset makes the C
    // library reread it.
    void TearDown() override {
        SetConsoleLevel(kDefaultLogLevel);
        SetDebuggerLevel(kDefaultLogLevel);
        if (previousZone_) {
            setenv("TZ", previousZone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    platform::ManualClock clock_{0, kNow};
    platform::ScopedClockOverride useClock_{clock_};
    CapturingLogSink console_;
    CapturingLogSink debugger_;
    ScopedLogSinks useSinks_{console_, debugger_};

private:
    std::optional<std::string> previousZone_;
};

// At the default level a debug entry reaches neither output, while an error reaches both, as the
// same full line.
TEST_F(InstallerLogTest, WithDefaultLevelsOnlyErrorsAppearOnBothOutputs) {
    LogDebug(u"vxtspinstaller::main param='%s'", u"/install");
    EXPECT_TRUE(console_.Lines().empty());
    EXPECT_TRUE(debugger_.Lines().empty());

    LogError(u"vxtspinstaller: failed to register event log source");
    const std::u16string expected = u"03/07 14:05:09:0042 [korvex_Tapi] [TID=" + Tid() +
                                    u"] [ERROR]  vxtspinstaller: failed to register event log "
                                    u"source\n";
    EXPECT_EQ(console_.Lines(), std::vector<std::u16string>{expected});
    EXPECT_EQ(debugger_.Lines(), std::vector<std::u16string>{expected});
}

// Level 0 and level 7 both fall outside 1..5 and get the UNKNOWN tag. The thread ID is printed in
// plain decimal at any width, from 1 up to 4294967.
TEST(InstallerLogLineTest, LinesCarryTheTagOfTheirLevel) {
    struct Case {
        LONG level;
        DWORD threadId;
        std::u16string expected;
    };
    const Case cases[] = {
        {1, 4242, u"03/07 14:05:09:0042 [korvex_Tapi] [TID=4242] [ERROR]  text\n"},
        {2, 4242, u"03/07 14:05:09:0042 [korvex_Tapi] [TID=4242] [WARN]   text\n"},
        {3, 4242, u"03/07 14:05:09:0042 [korvex_Tapi] [TID=4242] [APP]   text\n"},
        {4, 1, u"03/07 14:05:09:0042 [korvex_Tapi] [TID=1] [DEBUG]  text\n"},
        {5, 4294967, u"03/07 14:05:09:0042 [korvex_Tapi] [TID=4294967] [TRACE]  text\n"},
        {7, 4242, u"03/07 14:05:09:0042 [korvex_Tapi] [TID=4242] [UNKNOWN]  text\n"},
        {0, 4242, u"03/07 14:05:09:0042 [korvex_Tapi] [TID=4242] [UNKNOWN]  text\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(FormatLogLine(u"03/07 14:05:09:0042", c.threadId, c.level, u"text"), c.expected);
    }
    // The tag lengths are pinned here, because the tags are not all the same width.
    EXPECT_EQ(LevelTag(kLogApplication).size(), 7u);
    EXPECT_EQ(LevelTag(kLogWarning).size(), 8u);
}

// An entry shows on an output when that output's level is at least 1 and the entry's level is no
// higher. For example, with console 4 and debugger 3, a debug entry (level 4) shows only on the
// console. A level of 0 or below turns the output off.
TEST_F(InstallerLogTest, EachOutputShowsEntriesUpToItsOwnThreshold) {
    struct Case {
        LONG console;
        LONG debugger;
        LONG level;
        bool onConsole;
        bool onDebugger;
    };
    const Case cases[] = {
        {1, 1, kLogError, true, true},
        {1, 1, kLogWarning, false, false},
        {3, 0, kLogApplication, true, false},
        {3, 0, kLogError, true, false},
        {0, 4, kLogDebug, false, true},
        {4, 3, kLogDebug, true, false},
        {5, 5, kLogTrace, true, true},
        {0, 0, kLogError, false, false},
        {5, 5, 7, false, false},
        // 0 turns an output off, even for entries of a level below 1.
        {0, 5, 0, false, true},
        {-1, 0, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "console " << c.console << " debugger " << c.debugger
                                          << " level " << c.level);
        // Each case gets fresh sinks that stand in for the fixture's sinks within the loop body,
        // so line counts never carry over between cases.
        CapturingLogSink console;
        CapturingLogSink debugger;
        ScopedLogSinks useSinks(console, debugger);
        SetConsoleLevel(c.console);
        SetDebuggerLevel(c.debugger);
        LogWrite(c.level, u"entry %d", c.level);
        EXPECT_EQ(console.Lines().size(), c.onConsole ? 1u : 0u);
        EXPECT_EQ(debugger.Lines().size(), c.onDebugger ? 1u : 0u);
    }
}

// Raising only the debugger to debug level leaves the console empty. `%lx` of -10 comes out as
// fffffff6, the 32-bit two's-complement form.
TEST_F(InstallerLogTest, DebugEntriesAppearOnceAnOutputIsAboveThree) {
    SetDebuggerLevel(kLogDebug);
    LogDebug(u"vxtspinstaller::IsProviderInstalled ret=%lx pid=%ld", -10, 7);
    EXPECT_TRUE(console_.Lines().empty());
    EXPECT_EQ(debugger_.Lines(),
              std::vector<std::u16string>{u"03/07 14:05:09:0042 [korvex_Tapi] [TID=" + Tid() +
                                          u"] [DEBUG]  vxtspinstaller::IsProviderInstalled "
                                          u"ret=fffffff6 pid=7\n"});
}

// The argument's `%s %d %n` text is copied into the line as it stands, never read as a format, and
// both outputs get an identical line.
TEST_F(InstallerLogTest, MessagesAreDataNeverFormats) {
    LogError(u"vxtspinstaller::main param='%s'", u"100%s %d %n done");
    const auto lines = console_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines, debugger_.Lines());
    EXPECT_TRUE(lines[0].ends_with(u"[ERROR]  vxtspinstaller::main param='100%s %d %n done'\n"));
}

// The 5000-character message comes through whole, which means the bound is at least 5000. A
// message 100 characters past the bound is cut to exactly `kMaxLogMessageLength`.
TEST_F(InstallerLogTest, LongMessagesAreWholeUpToTheBound) {
    const std::u16string long5000(5000, u'a');
    LogError(u"%s", long5000);
    const std::u16string prefix = u"03/07 14:05:09:0042 [korvex_Tapi] [TID=" + Tid() + u"] ";
    ASSERT_EQ(console_.Lines().size(), 1u);
    EXPECT_EQ(console_.Lines()[0], prefix + u"[ERROR]  " + long5000 + u"\n");

    const std::u16string tooLong(kMaxLogMessageLength + 100, u'b');
    LogError(u"%s", tooLong);
    ASSERT_EQ(console_.Lines().size(), 2u);
    EXPECT_EQ(console_.Lines()[1],
              prefix + u"[ERROR]  " + std::u16string(kMaxLogMessageLength, u'b') + u"\n");
}

TEST_F(InstallerLogTest, EachLineCarriesItsOwnThreadsId) {
    DWORD otherThread = 0;
    // The join comes before the reads, so both `otherThread` and the logged line are in place when
    // they are checked.
    std::thread([&otherThread] {
        otherThread = platform::CurrentThreadId();
        LogError(u"from another thread");
    }).join();
    ASSERT_EQ(console_.Lines().size(), 1u);
    EXPECT_NE(console_.Lines()[0].find(u"[TID=" + platform::WideFormat(u"%u", otherThread) + u"]"),
              std::u16string::npos);
    // The check above only means something if the two threads' IDs differ.
    EXPECT_NE(otherThread, platform::CurrentThreadId());
}

// No fixture here, so the real sinks are in use. The console goes to standard output and the
// debugger to standard error.
TEST(InstallerLogOutputsTest, ConsoleIsStandardOutputAndDebuggerIsStandardError) {
    SetConsoleLevel(kDefaultLogLevel);
    SetDebuggerLevel(kDefaultLogLevel);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    LogError(u"J\u00E4ger %s", u"\u0416");
    LogDebug(u"hidden");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The hidden debug entry leaves the error line as the last one. Its non-ASCII characters
    // arrive encoded as multi-byte sequences, and both streams get the same bytes.
    EXPECT_TRUE(out.ends_with("[ERROR]  J\xC3\xA4ger \xD0\x96\n")) << out;
    EXPECT_EQ(out, err);
}

}  // namespace
}  // namespace vxtspinstaller
