// Writes to the registry of the machine root named by VXTAPI_MACHINE_ROOT, from a process of its
// own, for the registry tests:
//   platform_registry_child write-types
//       writes one value of each type under Software\Restart (see RegistryProcessTest.cpp);
//   platform_registry_child write-many <prefix> <count> <gate-fd>
//       waits until <gate-fd> reaches end of file (all writers then start together), then
//       writes <count> values named <prefix>-<i>, each in its own change, and creates the shared
//       keys Software\Stress\Shared\Level<i % 10>;
//   platform_registry_child set-dword <key> <name> <value>
//   platform_registry_child delete-value <key> <name>
//   platform_registry_child delete-tree <key>
//       one change of the key below HKEY_LOCAL_MACHINE (set-dword creates it first when absent);
//   platform_registry_child count-up <key> <name> <count>
//       sets the value to 1, 2, ... <count>, each in its own change;
//   platform_registry_child die-in-change <stage> <key> <name> <value>
//       dies by SIGKILL inside a change of the store, at <stage>: "counted" (the change counted
//       in the store's change counter, nothing written), "written" (every value of the store
//       rewritten in a transaction still open) or "committed" (the value set and
//       committed, the change still open).
// Exit status 0 when every write succeeded.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Registry.h"
#include "platform/RegistryGeneration.h"
#include "platform/SqliteDatabase.h"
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

// Opens an existing key rather than creating it, so that the value's change is the only one.
int SetDword(const std::string& path, const std::string& name, DWORD value) {
    platform::RegistryKey key;
    LONG r = platform::RegistryKey::Open(platform::Utf8ToUtf16(path), key);
    if (r == ERROR_FILE_NOT_FOUND)
        r = platform::RegistryKey::Create(platform::Utf8ToUtf16(path), key);
    if (r != ERROR_SUCCESS) return Fail("open", r);
    if (LONG r = key.SetDword(platform::Utf8ToUtf16(name), value); r != ERROR_SUCCESS) {
        return Fail("set", r);
    }
    return 0;
}

int DeleteValue(const std::string& path, const std::string& name) {
    platform::RegistryKey key;
    if (LONG r = platform::RegistryKey::Open(platform::Utf8ToUtf16(path), key);
        r != ERROR_SUCCESS) {
        return Fail("open", r);
    }
    if (LONG r = key.DeleteValue(platform::Utf8ToUtf16(name)); r != ERROR_SUCCESS) {
        return Fail("delete value", r);
    }
    return 0;
}

int DeleteTree(const std::string& path) {
    platform::RegistryKey machine;
    if (LONG r = platform::RegistryKey::OpenLocalMachine(machine); r != ERROR_SUCCESS) {
        return Fail("open", r);
    }
    if (LONG r = machine.DeleteTree(platform::Utf8ToUtf16(path)); r != ERROR_SUCCESS) {
        return Fail("delete tree", r);
    }
    return 0;
}

int CountUp(const std::string& path, const std::string& name, int count) {
    for (int value = 1; value <= count; ++value) {
        if (const int failed = SetDword(path, name, static_cast<DWORD>(value))) return failed;
    }
    return 0;
}

// A change of the store's own is left unended by the kill, as a writer that crashes leaves it.
int DieInChange(const std::string& stage, const std::string& path, const std::string& name,
                DWORD value) {
    const auto database = platform::RegistryDatabasePath();
    if (!database) return Fail("machine root", ERROR_CANTOPEN);
    const auto generation = platform::RegistryGeneration::Open(*database);
    if (!generation) return Fail("change counter", ERROR_CANTOPEN);
    const platform::RegistryGeneration::Change change(generation.get());
    if (stage == "written") {
        platform::SqliteDatabase db;
        if (db.Open(*database) != 0 ||
            db.Execute("BEGIN IMMEDIATE; UPDATE registry_values SET data = X'0000DEAD';") != 0) {
            return Fail("uncommitted write", ERROR_REGISTRY_IO_FAILED);
        }
    } else if (stage == "committed") {
        if (const int failed = SetDword(path, name, value)) return failed;
    } else if (stage != "counted") {
        return 2;
    }
    std::raise(SIGKILL);
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write-types" && argc == 2) return WriteTypes();
    if (mode == "write-many" && argc == 5) {
        return WriteMany(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (mode == "set-dword" && argc == 5) {
        return SetDword(argv[2], argv[3], static_cast<DWORD>(std::strtoul(argv[4], nullptr, 0)));
    }
    if (mode == "delete-value" && argc == 4) return DeleteValue(argv[2], argv[3]);
    if (mode == "delete-tree" && argc == 3) return DeleteTree(argv[2]);
    if (mode == "count-up" && argc == 5) return CountUp(argv[2], argv[3], std::atoi(argv[4]));
    if (mode == "die-in-change" && argc == 6) {
        return DieInChange(argv[2], argv[3], argv[4],
                           static_cast<DWORD>(std::strtoul(argv[5], nullptr, 0)));
    }
    std::fprintf(stderr,
                 "usage: platform_registry_child write-types | write-many P N FD | "
                 "set-dword KEY NAME VALUE | delete-value KEY NAME | delete-tree KEY | "
                 "count-up KEY NAME N | die-in-change STAGE KEY NAME VALUE\n");
    return 2;
}
