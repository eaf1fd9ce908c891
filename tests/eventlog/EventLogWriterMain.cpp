// Test helper: writes entries through the library's event log from a process of its own.
//   eventlog_test_writer <tag> <count> [at-exit]
// Entry i has the text "<tag> entry <i>" and the type Info, Warning, Error, Success by i % 4.
// With "at-exit", a static object made before main writes "<tag> at exit" from its destructor,
// after main has returned, as the provider object does.

#include <cstdlib>
#include <string>

#include "client/EventLog.h"
#include "platform/MachineRoot.h"

namespace {

struct WriterAtExit {
    std::string tag;  // empty: writes nothing
    ~WriterAtExit() {
        if (tag.empty()) return;
        // No store can be opened from here on: only the source the event log registered in
        // main, still open, can take the entry (one registered again would find no root).
        setenv(platform::kMachineRootVariable, "/dev/null/no-root", /*overwrite=*/1);
        korvex::EventLog::Instance().Info(u"%s at exit", tag);
    }
};
// Made before main, so destroyed after every static made later, the event log's included.
WriterAtExit writerAtExit;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "at-exit")) return 2;
    const std::string tag = argv[1];
    if (argc == 4) writerAtExit.tag = tag;
    const int count = std::atoi(argv[2]);
    korvex::EventLog& log = korvex::EventLog::Instance();
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
            case 0:
                log.Info(u"%s entry %d", tag, i);
                break;
            case 1:
                log.Warning(u"%s entry %d", tag, i);
                break;
            case 2:
                log.Error(u"%s entry %d", tag, i);
                break;
            case 3:
                log.Success(u"%s entry %d", tag, i);
                break;
        }
    }
    return 0;
}
