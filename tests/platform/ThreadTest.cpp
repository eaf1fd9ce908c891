/*
 * Tests the platform Thread wrapper and CurrentThreadId. Ids are nonzero and belong to each
 * thread. A name given at construction can be read back from the system while the thread runs. A
 * forked child reports its own kernel thread id. Destroying a Thread joins it, a move leaves the
 * source empty, and a body may destroy its own Thread object. A manual-reset Event holds each
 * spawned thread alive while the test checks it, and is then set so the thread can end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Event.h"
#include "platform/Thread.h"

namespace platform {
namespace {

TEST(ThreadTest, IdIsTheThreadsOwnNonZeroId) {
    EXPECT_NE(CurrentThreadId(), 0u);
    EXPECT_EQ(CurrentThreadId(), CurrentThreadId());
    // seen_inside is written on the new thread and read only after Join, so the join orders that
    // write before the comparison.
    DWORD seen_inside = 0;
    Thread thread([&] { seen_inside = CurrentThreadId(); });
    const DWORD id = thread.Id();
    thread.Join();
    EXPECT_EQ(id, seen_inside);
    EXPECT_NE(id, CurrentThreadId());
    EXPECT_NE(id, 0u);
}

// The name as the system shows it for the thread with that id.
std::string SystemThreadName(DWORD id) {
    // Reads the per-thread comm file under /proc. If the file cannot be opened, getline leaves
    // name empty, so the test fails with an empty name.
    std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(ThreadTest, CarriesItsNameBeforeTheConstructorReturns) {
    struct Case {
        const char* given;
        const char* shown;
    };
    // The second name is longer than the kernel's 16-byte thread name limit, which includes the
    // terminator, so only its first 15 characters, "AVeryLongThread", are shown.
    const Case cases[] = {{"LibraryTimer", "LibraryTimer"},
                          {"AVeryLongThreadNameIndeed", "AVeryLongThread"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Event finish(EventReset::kManual);
        // The body blocks on finish, so the thread is still alive when its comm file is read.
        // Setting finish lets it end before the Thread is destroyed at the end of the iteration.
        Thread thread([&] { finish.Wait(INFINITE); }, c.given);
        EXPECT_EQ(SystemThreadName(thread.Id()), c.shown);
        finish.Set();
    }
}

TEST(ThreadTest, AForkedChildSeesItsOwnId) {
    const DWORD parent_id = CurrentThreadId();
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // After fork only the forking thread exists in the child. Its id must equal gettid there and
    // must differ from the id the parent saw before forking.
    if (child == 0) {
        const DWORD child_id = CurrentThreadId();
        const bool own = child_id == static_cast<DWORD>(gettid()) && child_id != parent_id;
        const char answer = own ? 'y' : 'n';
        (void)!write(pipe_fds[1], &answer, 1);
        // _exit skips atexit handlers and test teardown in the child, so only the parent reports
        // results.
        _exit(0);
    }
    // The parent closes its copy of the write end. If the child dies without writing, read then
    // returns end of file instead of blocking forever.
    close(pipe_fds[1]);
    char answer = 0;
    EXPECT_EQ(read(pipe_fds[0], &answer, 1), 1);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(answer, 'y');
}

TEST(ThreadTest, DestructionJoinsAndMoveCarriesTheThread) {
    std::atomic<bool> finished{false};
    Event go(EventReset::kManual);
    {
        Thread original([&] {
            go.Wait(INFINITE);
            finished = true;
        });
        const DWORD id = original.Id();
        Thread moved(std::move(original));
        // A moved-from Thread reports id 0 and is not joinable, so destroying it has nothing to
        // join.
        EXPECT_EQ(original.Id(), 0u);
        EXPECT_FALSE(original.Joinable());
        EXPECT_EQ(moved.Id(), id);
        // go is set only after the move. Leaving the scope destroys moved, which must join the
        // body, so finished is already true on the next check.
        go.Set();
    }
    EXPECT_TRUE(finished.load());
}

TEST(ThreadTest, ABodyMayDestroyItsOwnThreadObject) {
    auto holder = std::make_unique<Thread>();
    Event installed(EventReset::kManual);
    Event done(EventReset::kManual);
    *holder = Thread([&] {
        installed.Wait(INFINITE);
        holder.reset();  // runs ~Thread on the thread itself: detaches instead of deadlocking
        done.Set();
    });
    installed.Set();
    // WAIT_OBJECT_0 shows done was set, meaning the body got past destroying its own Thread
    // without hanging.
    EXPECT_EQ(done.Wait(INFINITE), WAIT_OBJECT_0);
}

}  // namespace
}  // namespace platform
