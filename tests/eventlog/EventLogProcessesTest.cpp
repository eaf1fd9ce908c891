// Entries written by other processes, several at once, are all read back through the reader.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventLogStore.h"
#include "platform/EventMessageTable.h"
#include "platform/Registry.h"
#include "platform/WideText.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScopedMachineRoot.h"

extern char** environ;

namespace {

// Starts the writer helper; the child inherits the machine root through the environment.
pid_t StartWriter(const std::string& tag, int count, bool writeAtExit = false) {
    std::string program = VX_EVENTLOG_WRITER;
    std::string countText = std::to_string(count);
    std::string tagText = tag;
    std::string atExit = "at-exit";
    char* argv[] = {program.data(), tagText.data(), countText.data(),
                    writeAtExit ? atExit.data() : nullptr, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

int WaitForExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void RegisterMessageTable(const vxtest::ScopedMachineRoot& root) {
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(
                  std::u16string(platform::kEventLogApplicationKey) + u"\\korvexTapi", key),
              ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(u"EventMessageFile", u"C:\\Windows\\System32\\vxtapiui.dll"),
              ERROR_SUCCESS);
    std::ofstream(root.SystemDirectory() / "vxtapiui.dll.messages")
        << "1 None\n1000 %1 version=%2\n";
}

TEST(EventLogProcessesTest, EntriesOfConcurrentWritersAreAllReadWithVersionAndTypes) {
    vxtest::ScopedMachineRoot root;
    RegisterMessageTable(root);
    constexpr int kWriters = 4;
    constexpr int kEntriesEach = 40;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(StartWriter("writer" + std::to_string(w), kEntriesEach));
        ASSERT_GT(writers.back(), 0);
    }
    for (const pid_t pid : writers) ASSERT_EQ(WaitForExit(pid), 0);

    platform::EventLogReader reader;
    ASSERT_EQ(platform::EventLogReader::Open(reader), ERROR_SUCCESS);
    std::vector<platform::EventLogEntry> entries;
    ASSERT_EQ(reader.Read(entries), ERROR_SUCCESS);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kWriters * kEntriesEach));

    const WORD typeByIndex[] = {EVENTLOG_INFORMATION_TYPE, EVENTLOG_WARNING_TYPE,
                                EVENTLOG_ERROR_TYPE, EVENTLOG_SUCCESS};
    std::map<std::u16string, int> nextIndexOfWriter;
    std::map<std::u16string, DWORD> processOfWriter;
    for (const auto& entry : entries) {
        ASSERT_EQ(entry.strings.size(), 2u);
        EXPECT_EQ(entry.strings[1], u"7.R211_fb2cecc");
        EXPECT_EQ(entry.source, u"korvexTapi");
        EXPECT_EQ(entry.category, 1);
        EXPECT_EQ(entry.eventId, 1000u);
        EXPECT_NE(entry.processId, static_cast<DWORD>(getpid()));
        // "writerN entry I": each writer's entries arrive complete and in its own order.
        const std::u16string& text = entry.strings[0];
        const std::u16string tag = text.substr(0, text.find(u' '));
        int& next = nextIndexOfWriter[tag];
        EXPECT_EQ(text, tag + u" entry " + platform::WideFormat(u"%d", next));
        EXPECT_EQ(entry.type, typeByIndex[next % 4]);
        EXPECT_EQ(platform::FormatEventMessage(entry), text + u" version=7.R211_fb2cecc");
        ++next;
        auto [known, inserted] = processOfWriter.emplace(tag, entry.processId);
        EXPECT_EQ(known->second, entry.processId);
    }
    EXPECT_EQ(nextIndexOfWriter.size(), static_cast<std::size_t>(kWriters));
    for (const auto& [tag, next] : nextIndexOfWriter) EXPECT_EQ(next, kEntriesEach);
}

// The provider object writes entries from its destructor, which runs at exit after the
// destructors of statics made later than it: the event log must still be there, with the source
// it registered (the writer makes registering again impossible before it writes).
TEST(EventLogProcessesTest, AStaticDestructorWritesAfterMainHasReturned) {
    vxtest::ScopedMachineRoot root;
    ASSERT_EQ(WaitForExit(StartWriter("late", 1, /*writeAtExit=*/true)), 0);
    platform::EventLogReader reader;
    ASSERT_EQ(platform::EventLogReader::Open(reader), ERROR_SUCCESS);
    std::vector<platform::EventLogEntry> entries;
    ASSERT_EQ(reader.Read(entries), ERROR_SUCCESS);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].strings[0], u"late entry 0");
    EXPECT_EQ(entries[1].strings[0], u"late at exit");
}

}  // namespace

namespace {

std::string RunTool() {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(VX_EVENTLOG_TOOL, "r"), pclose);
    if (pipe == nullptr) return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe.get()) != nullptr) output += buffer;
    return output;
}

// Entry texts come from the telephone server through the provider: they must not be able to fake
// a line of the listing or send the terminal a command.
TEST(EventLogToolTest, PrintsControlCharactersEscaped) {
    vxtest::ScopedMachineRoot root;
    RegisterMessageTable(root);
    ASSERT_EQ(WaitForExit(StartWriter("a\n99 fake line\x1B[2J\\x0A\r\t\x7F\xC2\x85", 1)),
              0);
    const std::string output = RunTool();
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_EQ(output.find('\x1B'), std::string::npos) << output;
    // Narrow text is inserted byte by byte: 0xC2 0x85 are two characters, U+00C2 and U+0085.
    EXPECT_NE(output.find(": a\\n99 fake line\\x1B[2J\\\\x0A\\r\\t\\x7F\u00C2\\x85 entry 0 "
                          "version=7.R211_fb2cecc\n"),
              std::string::npos)
        << output;
}

TEST(EventLogToolTest, PrintsEachEntryWithItsFormattedMessage) {
    vxtest::ScopedMachineRoot root;
    RegisterMessageTable(root);
    ASSERT_EQ(WaitForExit(StartWriter("tool", 2)), 0);

    std::string output;
    {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(VX_EVENTLOG_TOOL, "r"), pclose);
        ASSERT_NE(pipe, nullptr);
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), pipe.get()) != nullptr) output += buffer;
    }
    const auto first = output.find(" Information korvexTapi category=1 id=1000 pid=");
    const auto second = output.find(" Warning korvexTapi category=1 id=1000 pid=");
    ASSERT_NE(first, std::string::npos) << output;
    ASSERT_NE(second, std::string::npos) << output;
    EXPECT_LT(first, second);
    EXPECT_NE(output.find(": tool entry 0 version=7.R211_fb2cecc\n"), std::string::npos) << output;
    EXPECT_NE(output.find(": tool entry 1 version=7.R211_fb2cecc\n"), std::string::npos) << output;
}

// What the tool refuses: an option it cannot read, and a machine root that does not exist (a
// mistyped VXTAPI_MACHINE_ROOT), which it must not create and show as an empty log.
TEST(EventLogToolTest, RefusesWhatItCannotReadWithoutCreatingAnything) {
    vxtest::ScopedMachineRoot root;
    RegisterMessageTable(root);
    ASSERT_EQ(WaitForExit(StartWriter("tool", 3)), 0);
    const std::string tool = VX_EVENTLOG_TOOL;
    const std::filesystem::path missing = root.Path() / "no-such-machine";
    struct Case {
        const char* name;
        std::string command;
        int status;
        std::string printed;  // the start of the output (both streams)
    };
    const Case cases[] = {
        {"after the second record", tool + " --after 2", 0, ""},
        {"a word for a record", tool + " --after two", 2,
         "eventlog: --after takes a record number, not 'two'\nusage: eventlog"},
        {"digits and more", tool + " --after 2x", 2, "eventlog: --after takes a record number"},
        {"a negative record", tool + " --after -1", 2, "eventlog: --after takes a record number"},
        {"a record beyond the range", tool + " --after 99999999999999999999", 2,
         "eventlog: --after takes a record number"},
        {"an empty record", tool + " --after ''", 2, "eventlog: --after takes a record number"},
        {"a missing machine root",
         std::string("VXTAPI_MACHINE_ROOT=") + missing.string() + " " + tool, 2,
         "eventlog: no machine root at '" + missing.string() + "' (VXTAPI_MACHINE_ROOT)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vxtest::ProgramRun ran = vxtest::RunProgram(c.command + " 2>&1");
        EXPECT_EQ(ran.status, c.status) << ran.text;
        EXPECT_EQ(ran.text.rfind(c.printed, 0), 0u) << ran.text;
        if (c.status == 0) {
            EXPECT_EQ(ran.text.find(": tool entry 1 "), std::string::npos) << ran.text;
            EXPECT_NE(ran.text.find(": tool entry 2 "), std::string::npos) << ran.text;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
