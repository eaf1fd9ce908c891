// Lines written from several threads at once reach a stream whole, one per entry.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "installer/InstallerLog.h"

namespace vxtspinstaller {
namespace {

// Both outputs write to the same file. With the debugger set to 0, each entry is written exactly
// once.
TEST(InstallerLogThreadsTest, ConcurrentEntriesAreNeverInterleaved) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), std::fclose);
    ASSERT_NE(file, nullptr);
    StreamLogSink stream(file.get());
    ScopedLogSinks useSinks(stream, stream);
    SetConsoleLevel(kDefaultLogLevel);
    SetDebuggerLevel(0);

    constexpr int kThreads = 4;
    constexpr int kEntriesEach = 200;
    const std::u16string padding(300, u'p');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&padding, t] {
            // Each line is about 350 characters, so one `fgets` into the 1024-byte buffer reads it
            // whole. A line mixed from two entries would not end in 300 'p's and '|'.
            for (int i = 0; i < kEntriesEach; ++i) LogError(u"t%d i%d %s|", t, i, padding);
        });
    }
    for (auto& thread : threads) thread.join();
    // The debugger level is global, so it goes back to the default for later tests.
    SetDebuggerLevel(kDefaultLogLevel);

    std::rewind(file.get());
    int lines = 0;
    char buffer[1024];
    while (std::fgets(buffer, sizeof(buffer), file.get()) != nullptr) {
        const std::string line = buffer;
        ASSERT_TRUE(line.ends_with(std::string(300, 'p') + "|\n")) << line;
        ASSERT_NE(line.find(" [korvex_Tapi] [TID="), std::string::npos) << line;
        ++lines;
    }
    // 4 threads writing 200 entries each give 800 lines.
    EXPECT_EQ(lines, kThreads * kEntriesEach);
}

}  // namespace
}  // namespace vxtspinstaller
