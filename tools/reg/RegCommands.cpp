/*
 * Carries out the parsed add, query and delete operations, turning each Win32 result into
 * reg.exe's error text through Check and ErrorText. Query reads a key's values by index with
 * EnumValue and its subkeys with SubkeyNames, recursing through PrintKey for /s, and prints every
 * path through DisplayPath so each name is escaped. Add encodes and checks the data before
 * touching the registry; Delete refuses to run without /f.
 */
#include "tools/reg/RegCommands.h"

#include <vector>

#include "platform/PrintableText.h"
#include "platform/Registry.h"
#include "tools/reg/RegData.h"

namespace regtool {
namespace {

// Mapping ERROR_SUCCESS to no failure lets callers write `if (auto failure = Check(...)) return
// failure;`.
Failure Check(LONG result) {
    if (result == ERROR_SUCCESS) return std::nullopt;
    return ErrorText(result);
}

// "HKEY_LOCAL_MACHINE\a\b", each key name escaped for printing (a name holds no backslash).
std::string DisplayPath(std::u16string_view path) {
    std::string out = "HKEY_LOCAL_MACHINE";
    // Escapes each name separately so the separators stay literal: u"a\\b" prints
    // "HKEY_LOCAL_MACHINE\a\b", and an empty path prints the root name alone.
    while (!path.empty()) {
        const auto separator = path.find(u'\\');
        out += '\\';
        out += platform::PrintableText(path.substr(0, separator));
        path = separator == std::u16string_view::npos ? std::u16string_view()
                                                      : path.substr(separator + 1);
    }
    return out;
}

std::u16string Child(const std::u16string& path, const std::u16string& name) {
    // The root's path is empty, so its children get no leading backslash.
    return path.empty() ? name : path + u'\\' + name;
}

void PrintValue(std::FILE* out, std::u16string_view name, DWORD type,
                const std::vector<BYTE>& data) {
    // The unnamed default value is shown as "(Default)".
    const std::string shownName = name.empty() ? "(Default)" : platform::PrintableText(name);
    std::fprintf(out, "    %s    %s    %s\n", shownName.c_str(), TypeName(type).c_str(),
                 FormatData(type, data).c_str());
}

LONG SubkeyNames(const platform::RegistryKey& key, std::vector<std::u16string>& names) {
    // ERROR_NO_MORE_ITEMS ends the enumeration as success; any other error is returned with the
    // names gathered so far left in `names`.
    for (DWORD index = 0;; ++index) {
        std::u16string name;
        const LONG result = key.EnumKey(index, name);
        if (result == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (result != ERROR_SUCCESS) return result;
        names.push_back(std::move(name));
    }
}

// The key line and its values; then, with `recursive`, each subkey's listing in turn.
LONG PrintKey(const platform::RegistryKey& key, const std::u16string& path, bool recursive,
              std::FILE* out) {
    std::fprintf(out, "\n%s\n", DisplayPath(path).c_str());
    for (DWORD index = 0;; ++index) {
        std::u16string name;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        const LONG result = key.EnumValue(index, name, &type, &data);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS) return result;
        PrintValue(out, name, type, data);
    }
    // All subkey names are gathered before any is printed or opened.
    std::vector<std::u16string> subkeys;
    if (const LONG result = SubkeyNames(key, subkeys); result != ERROR_SUCCESS) return result;
    if (!recursive) {
        // The blank line before the subkey paths appears only when there are subkeys.
        if (!subkeys.empty()) std::fputs("\n", out);
        for (const auto& name : subkeys) {
            std::fprintf(out, "%s\n", DisplayPath(Child(path, name)).c_str());
        }
        return ERROR_SUCCESS;
    }
    // Depth first: each subkey is opened by name below this key and listed in full before the
    // next; the first error anywhere ends the whole listing.
    for (const auto& name : subkeys) {
        platform::RegistryKey subkey;
        if (const LONG result = key.OpenKey(name, subkey); result != ERROR_SUCCESS) return result;
        if (const LONG result = PrintKey(subkey, Child(path, name), true, out);
            result != ERROR_SUCCESS) {
            return result;
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace

std::string ErrorText(LONG error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_KEY_DELETED:
            return "The system was unable to find the specified registry key or value.";
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_BAD_PATHNAME:
            return "Invalid key name.";
        case ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect.";
    }
    // Any other code is shown by its number.
    return "The registry operation failed (error " + std::to_string(error) + ").";
}

Failure Add(const Arguments& args) {
    std::vector<BYTE> bytes;
    DWORD type = REG_SZ;
    // Without /v or /ve there are no bytes and only the key is created.
    if (args.valueName) {
        if (args.typeName) {
            const auto parsed = ParseTypeName(*args.typeName);
            if (!parsed)
                return "Invalid type " + *args.typeName + " (use REG_SZ, REG_DWORD or REG_BINARY).";
            type = *parsed;
        }
        // reg.exe writes 0 for a REG_DWORD without /d.
        const std::string data = args.data.value_or(type == REG_DWORD ? "0" : "");
        auto encoded = EncodeData(type, data);
        if (!encoded) {
            return type == REG_DWORD
                       ? "Invalid REG_DWORD data (decimal or 0x-hex up to 0xFFFFFFFF)."
                       : "Invalid REG_BINARY data (an even number of hex digits).";
        }
        bytes = std::move(*encoded);
    }

    platform::RegistryKey key;
    // Only a named value without /f is checked; if the key cannot be opened, the check is skipped
    // and Create proceeds.
    if (args.valueName && !args.force &&
        platform::RegistryKey::Open(args.keyPath, key) == ERROR_SUCCESS &&
        key.QueryValue(*args.valueName, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        return "The value exists; add /f to overwrite it.";
    }
    if (auto failure = Check(platform::RegistryKey::Create(args.keyPath, key))) return failure;
    if (!args.valueName) return std::nullopt;
    return Check(key.SetValue(*args.valueName, type, bytes));
}

Failure Query(const Arguments& args, std::FILE* out) {
    platform::RegistryKey key;
    if (auto failure = Check(platform::RegistryKey::Open(args.keyPath, key))) return failure;
    if (args.valueName) {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        if (auto failure = Check(key.QueryValue(*args.valueName, &type, &data))) return failure;
        // One value prints as the key line, that value and a closing blank line.
        std::fprintf(out, "\n%s\n", DisplayPath(args.keyPath).c_str());
        PrintValue(out, *args.valueName, type, data);
        std::fputs("\n", out);
        return std::nullopt;
    }
    if (auto failure = Check(PrintKey(key, args.keyPath, args.recursive, out))) return failure;
    if (args.recursive) std::fputs("\n", out);
    return std::nullopt;
}

Failure Delete(const Arguments& args) {
    if (!args.force) return "Deleting needs /f: this tool does not ask for confirmation.";
    // Deleting values needs the key itself open; deleting the key instead opens the machine root
    // and removes the tree by path.
    if (args.valueName || args.allValues) {
        platform::RegistryKey key;
        if (auto failure = Check(platform::RegistryKey::Open(args.keyPath, key))) return failure;
        if (args.valueName) return Check(key.DeleteValue(*args.valueName));
        // Deleting shifts the indices: always delete the first value until none is left.
        for (;;) {
            std::u16string name;
            // With three values, index 0 is deleted three times; the fourth EnumValue reports no
            // more items and ends the loop.
            const LONG result = key.EnumValue(0, name);
            if (result == ERROR_NO_MORE_ITEMS) return std::nullopt;
            if (result != ERROR_SUCCESS) return ErrorText(result);
            if (auto failure = Check(key.DeleteValue(name))) return failure;
        }
    }
    // The empty path is the root itself, which is refused as an invalid key name.
    if (args.keyPath.empty()) return ErrorText(ERROR_BAD_PATHNAME);
    platform::RegistryKey root;
    if (auto failure = Check(platform::RegistryKey::OpenLocalMachine(root))) return failure;
    return Check(root.DeleteTree(args.keyPath));
}

}  // namespace regtool
