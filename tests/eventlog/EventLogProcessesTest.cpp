// Entries written by other processes, several at once, are all read back through the reader.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventLogStore.h"
#include "platform/EventMessageTable.h"
#include "platform/Registry.h"
#include "platform/WideText.h"
#include "tests/support/ScopedMachineRoot.h"

extern char** environ;

namespace {

// Starts the writer helper; the child inherits the machine root through the environment.
pid_t StartWriter(const std::string& tag, int count) {
    std::string program = VX_EVENTLOG_WRITER;
    std::string countText = std::to_string(count);
    std::string tagText = tag;
    char* argv[] = {program.data(), tagText.data(), countText.data(), nullptr};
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

}  // namespace

namespace {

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

}  // namespace
