// The trace: which lines the level lets through, the level that follows the registry value
// DebugLevel on every check (from any thread), lines cut to their bound, and the exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/CDebugLoggerBase.h"
#include "framework/Trace.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "tapi/Tspi.h"
#include "tests/framework/FrameworkTestObjects.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

using vxtest::TestCall;
using vxtest::TestProvider;

constexpr std::u16string_view kProfileKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\TestProvider";
constexpr DWORD kProviderId = 3;

class TraceTest : public ::testing::Test {
protected:
    ~TraceTest() override { SetTraceLevel(CDebugLoggerBase::kFollowRegistry); }

    void SetDebugLevel(DWORD level) {
        platform::RegistryKey key;
        ASSERT_EQ(platform::RegistryKey::Create(kProfileKey, key), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword(u"DebugLevel", level), ERROR_SUCCESS);
    }

    // Lines of the framework's own at three levels: the device's start and the provider's
    // final exit (0x1), the library timer thread's start and end (0x40) and a released call
    // (0x100).
    static void RunFrameworkLines() {
        DWORD options = 0;
        ASSERT_EQ(TSPI_providerInit(TAPI_CURRENT_VERSION, kProviderId, 0, 0, 0, 0, nullptr,
                                    &options),
                  0);
        auto* call = new TestCall;
        call->Init(1);
        call->Release();
        ASSERT_EQ(TSPI_providerShutdown(TAPI_CURRENT_VERSION, kProviderId), 0);
    }

    // The lines delivered, each shortened to its first word.
    static std::vector<std::u16string> FirstWords(const TestProvider& provider) {
        std::vector<std::u16string> words;
        for (const std::u16string& line : provider.TraceLines()) {
            words.push_back(line.substr(0, line.find_first_of(u" (:")));
        }
        return words;
    }

    vxtest::ScopedMachineRoot root_;
};

TEST_F(TraceTest, LevelSelectsTheLinesThatAreFormatted) {
    struct Case {
        const char* name;
        std::optional<DWORD> debugLevel;  // the registry value, when present
        std::optional<DWORD> setLevel;    // SetTraceLevel, when called
        std::vector<std::u16string> lines;
    };
    const std::vector<std::u16string> threadLines = {u"LibraryTimerThread",
                                                     u"LibraryTimerThread"};
    // Marked deleted when released, deleted with the list emptied at shut-down.
    const std::vector<std::u16string> callLines = {u"Marking", u"Deleting", u"Emptying"};
    const Case cases[] = {
        {"DebugLevel absent: nothing", std::nullopt, std::nullopt, {}},
        {"DebugLevel 0: nothing", 0, std::nullopt, {}},
        {"threads only", std::nullopt, 0x40, threadLines},
        {"threads from the registry", 0x40, std::nullopt, threadLines},
        {"calls only", std::nullopt, 0x100, callLines},
        {"set level wins over the registry", 0x40, 0x100, callLines},
        {"general",
         std::nullopt,
         0x1,
         {u"Device", u"Completion", u"Performing"}},
        {"unused bits", std::nullopt, 0x80000000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::ScopedMachineRoot root;  // a registry of its own
        if (c.debugLevel) SetDebugLevel(*c.debugLevel);
        SetTraceLevel(c.setLevel.value_or(CDebugLoggerBase::kFollowRegistry));
        std::vector<std::u16string> lines;
        {
            TestProvider provider;
            RunFrameworkLines();
            lines = FirstWords(provider);
        }
        // The thread's end is traced on its own thread, the rest on this one; only the set of
        // lines is fixed.
        std::sort(lines.begin(), lines.end());
        std::vector<std::u16string> expected = c.lines;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected);
    }
}

// The lines `trace` adds to the provider's.
template <typename Trace>
std::vector<std::u16string> LinesOf(const TestProvider& provider, Trace&& trace) {
    const std::size_t before = provider.TraceLines().size();
    trace();
    std::vector<std::u16string> lines = provider.TraceLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    return lines;
}

#ifdef STRING_TABLE_MODULE
// On Linux a module's string table is the file beside it (platform::Module::StringResource).
TEST_F(TraceTest, AStringResourceOfTheModuleIsTracedAsTraceFormatsIt) {
    TestProvider provider;
    const std::filesystem::path copy = root_.Path() / "strings-module.so";
    std::filesystem::copy_file(STRING_TABLE_MODULE, copy);
    {
        std::ofstream table(copy.string() + std::string(platform::Module::kStringTableSuffix));
        table << "7 Line %d of %s\n"
              << "8 %d %s" << std::string(600, 'x') << "\n"
              << "10 Only %d\n";
    }
    std::string error;
    const platform::Module module = platform::Module::Load(copy, &error);
    ASSERT_TRUE(module.IsLoaded()) << error;
    struct Row {
        const char* name;
        DWORD level;
        DWORD id;
        std::vector<std::u16string> lines;
    };
    const Row rows[] = {
        {"formatted", 0x1, 7, {u"Line 3 of four"}},
        {"a level without general lines", 0x100, 7, {}},
        {"a string the module does not have", 0x1, 9, {}},
        {"a string that does not match the arguments", 0x1, 10, {}},
        // The string is cut before it is formatted.
        {"cut to the longest resource",
         0x1,
         8,
         {u"3 four" + std::u16string(kMaxTraceResourceChars - 5, u'x')}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetTraceLevel(row.level);
        EXPECT_EQ(LinesOf(provider, [&] { TraceResourceOf(&module, row.id, 3, u"four"); }),
                  row.lines);
    }
}
#endif

TEST_F(TraceTest, TheProviderLibraryWithoutAStringTableTracesNoResource) {
    TestProvider provider;
    SetTraceLevel(0xFFFFFFFF);
    EXPECT_TRUE(LinesOf(provider, [] { TraceResource(7, 3, u"four"); }).empty());
    EXPECT_FALSE(LoadTraceResource(7));
}

TEST_F(TraceTest, FollowingTheRegistryReadsDebugLevelOnEveryCheck) {
    TestProvider provider;
    const auto traceOne = [] { Trace(trace_level::kCalls, u"call line %d\n", 1); };
    traceOne();
    SetDebugLevel(0x100);
    EXPECT_EQ(GetTraceLevel(), 0x100u);
    traceOne();
    SetDebugLevel(0x1);
    traceOne();
    SetDebugLevel(0x101);
    traceOne();
    EXPECT_EQ(provider.TraceLines().size(), 2u);

    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Open(kProfileKey, key), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(u"DebugLevel", u"256"), ERROR_SUCCESS);
    EXPECT_EQ(GetTraceLevel(), 0u) << "a value that is not a DWORD reads as 0";
}

// The level read on every check is kept between checks while the registry shows no change:
// threads checking it while another one raises DebugLevel step by step each see it only grow,
// and a check begun after the last step gives the last level.
TEST_F(TraceTest, ThreadsCheckingTheLevelWhileItChangesSeeEveryChange) {
    TestProvider provider;
    SetDebugLevel(0);
    constexpr DWORD kLast = 60;
    std::atomic<bool> written{false};
    std::vector<std::thread> checkers;
    for (int t = 0; t < 4; ++t) {
        checkers.emplace_back([&written] {
            DWORD seen = 0;
            for (;;) {
                const bool done = written.load();
                const DWORD level = GetTraceLevel();
                EXPECT_GE(level, seen);
                seen = level;
                if (level == kLast) return;
                if (done) {
                    ADD_FAILURE() << "the last level was written, yet " << level << " was read";
                    return;
                }
            }
        });
    }
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Open(kProfileKey, key), ERROR_SUCCESS);
    for (DWORD level = 1; level <= kLast; ++level) EXPECT_EQ(key.SetDword(u"DebugLevel", level), 0);
    written = true;
    for (std::thread& checker : checkers) checker.join();
}

TEST_F(TraceTest, LinesAreCutToTheirBoundAndMismatchedFormatsDropped) {
    TestProvider provider;
    SetTraceLevel(trace_level::kGeneral);
    const std::u16string longText(5000, u'x');
    TraceGeneral(u"%s%s\n", longText, longText);
    TraceGeneral(u"%s and %d\n", 42);  // an argument short: no line, and no read past the list
    TraceGeneral(u"short %d\n", 7);
    const std::vector<std::u16string> lines = provider.TraceLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), kMaxTraceChars);
    EXPECT_EQ(lines[0], std::u16string(kMaxTraceChars, u'x'));
    EXPECT_EQ(lines[1], u"short 7\n");
}

TEST_F(TraceTest, TraceOutWDeliversWhateverTheLevel) {
    TestProvider provider;
    SetTraceLevel(0);
    TraceGeneral(u"not delivered\n");
    TraceOutW(u"from outside\n");
    TraceOutW(nullptr);
    EXPECT_EQ(provider.TraceLines(), std::vector<std::u16string>{u"from outside\n"});
    EXPECT_EQ(GetTraceLevel(), 0u);
}

}  // namespace
