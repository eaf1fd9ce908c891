// Writes to the registry of the machine root named by VXTAPI_MACHINE_ROOT, from a process of its
// own, for the registry tests:
//   platform_registry_child write-types
//       writes one value of each type under Software\Restart (see RegistryProcessTest.cpp);
//   platform_registry_child write-many <prefix> <count> <gate-fd>
//       waits until <gate-fd> reaches end of file (all writers then start together), then
//       writes <count> values named <prefix>-<i>, each in its own change, and creates the shared
//       keys Software\Stress\Shared\Level<i % 10>.
// Exit status 0 when every write succeeded.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Registry.h"
#include "platform/WideText.h"

namespace {

int Fail(const char* what, LONG result) {
    std::fprintf(stderr, "platform_registry_child: %s failed with %d\n", what, result);
    return 1;
}

int WriteTypes() {
    platform::RegistryKey key;
    if (LONG r = platform::RegistryKey::Create(u"Software\\Restart", key); r != ERROR_SUCCESS) {
        return Fail("create", r);
    }
    const BYTE binary[] = {0x00, 0xFF, 0x10};
    const std::u16string multi[] = {u"one", u"two"};
    const LONG results[] = {
        key.SetString(u"Text", u"K\u00F6ln"),
        key.SetString(u"Expand", u"%SystemRoot%\\x", REG_EXPAND_SZ),
        key.SetMultiString(u"Multi", multi),
        key.SetDword(u"Number", 0xDEADBEEF),
        key.SetQword(u"Big", 0x0123456789ABCDEFull),
        key.SetBinary(u"Blob", binary),
        key.SetString(u"", u"default"),
    };
    for (LONG r : results) {
        if (r != ERROR_SUCCESS) return Fail("set", r);
    }
    return 0;
}

int WriteMany(const std::string& prefix, int count, int gate_fd) {
    char ignored;
    while (read(gate_fd, &ignored, 1) > 0) {
    }
    close(gate_fd);
    platform::RegistryKey stress;
    if (LONG r = platform::RegistryKey::Create(u"Software\\Stress", stress); r != ERROR_SUCCESS) {
        return Fail("create stress", r);
    }
    for (int i = 0; i < count; ++i) {
        const std::u16string name = platform::Utf8ToUtf16(prefix + "-" + std::to_string(i));
        if (LONG r = stress.SetDword(name, static_cast<DWORD>(i)); r != ERROR_SUCCESS) {
            return Fail("set", r);
        }
        platform::RegistryKey shared;
        const std::u16string level =
            u"Shared\\Level" + platform::Utf8ToUtf16(std::to_string(i % 10));
        if (LONG r = stress.CreateKey(level, shared); r != ERROR_SUCCESS) {
            return Fail("create shared", r);
        }
        if (LONG r = shared.SetDword(name, static_cast<DWORD>(i)); r != ERROR_SUCCESS) {
            return Fail("set shared", r);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write-types" && argc == 2) return WriteTypes();
    if (mode == "write-many" && argc == 5) {
        return WriteMany(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    std::fprintf(stderr, "usage: platform_registry_child write-types | write-many P N FD\n");
    return 2;
}
