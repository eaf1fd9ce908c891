// Test helper: writes entries through the library's event log from a process of its own.
//   eventlog_test_writer <tag> <count>
// Entry i has the text "<tag> entry <i>" and the type Info, Warning, Error, Success by i % 4.

#include <cstdlib>
#include <string>

#include "client/EventLog.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string tag = argv[1];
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
