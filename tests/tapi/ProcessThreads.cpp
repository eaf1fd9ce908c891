/*
 * Lists this process's threads by reading the kernel's per-task directory, where each entry's name
 * is a thread id. Tests take one set before an action and one after, take the difference with
 * NewThreads, and poll with WaitUntilGone until the exited ids disappear from the listing.
 */
#include "tests/tapi/ProcessThreads.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/WaitUntil.h"

namespace tapitest {

void StartRuntimeThreads() {
    // Starting and joining one empty thread makes the runtimes start their own threads now.
    std::thread([] {}).join();
}

std::set<int> ThreadIds() {
    std::set<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(std::stoi(entry.path().filename().string()));
    }
    return ids;
}

std::set<int> NewThreads(const std::set<int>& before, const std::set<int>& now) {
    std::set<int> added;
    // set_difference needs sorted ranges, which std::set gives; before {1,2} and now {1,2,5} give
    // {5}.
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                        std::inserter(added, added.end()));
    return added;
}

bool WaitUntilGone(const std::set<int>& threads, std::chrono::milliseconds timeout) {
    return vxtest::WaitUntil(
        [&] {
            const std::set<int> now = ThreadIds();
            return std::none_of(threads.begin(), threads.end(),
                                [&](int id) { return now.count(id) != 0; });
        },
        timeout);
}

}  // namespace tapitest
