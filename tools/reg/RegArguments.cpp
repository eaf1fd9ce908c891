/*
 * Turns the reg tool's command line into an Arguments record without opening anything. The first
 * word picks the operation, the second is the key, which ParseKeyPath reduces to its path below
 * HKEY_LOCAL_MACHINE, and each later word must be a switch allowed for that operation. Failures
 * come back as Win32 codes.
 */
#include "tools/reg/RegArguments.h"

#include <strings.h>

#include "platform/WideText.h"

namespace regtool {
namespace {

// Compares whole strings ignoring case, so "hklm" and "ADD" match as well.
bool Is(const std::string& arg, const char* option) { return strcasecmp(arg.c_str(), option) == 0; }

// Switches are written /x or -x, as reg.exe accepts both.
bool IsSwitch(const std::string& arg, const char* name) {
    // The size check rejects a bare "/" or "-"; the name after the prefix ignores case, so "/V"
    // matches "v".
    return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') &&
           strcasecmp(arg.c_str() + 1, name) == 0;
}

}  // namespace

std::optional<std::u16string> ParseKeyPath(const std::string& key) {
    // With no backslash, separator is npos, substr takes the whole key, and a lone "HKLM" yields
    // the empty path, meaning the root itself.
    const auto separator = key.find('\\');
    const std::string root = key.substr(0, separator);
    if (!Is(root, "HKLM") && !Is(root, "HKEY_LOCAL_MACHINE")) return std::nullopt;
    if (separator == std::string::npos) return std::u16string();
    std::string rest = key.substr(separator + 1);
    // Only one trailing backslash is dropped: "hklm\Software\x\" gives u"Software\\x", but
    // "HKLM\a\\" keeps one and fails the check below.
    if (!rest.empty() && rest.back() == '\\') rest.pop_back();
    std::u16string path = platform::Utf8ToUtf16(rest);
    // Refuses empty components: a leading backslash as in "HKLM\\a", or a doubled one inside, as
    // in "HKLM\a\\b".
    if (path.starts_with(u'\\') || path.ends_with(u'\\') ||
        path.find(u"\\\\") != std::u16string::npos) {
        return std::nullopt;
    }
    return path;
}

LONG ParseArguments(const std::vector<std::string>& args, Arguments& out) {
    // Both an operation and a key are required before any switch.
    if (args.size() < 2) return ERROR_INVALID_PARAMETER;
    if (Is(args[0], "add")) {
        out.operation = Operation::kAdd;
    } else if (Is(args[0], "query")) {
        out.operation = Operation::kQuery;
    } else if (Is(args[0], "delete")) {
        out.operation = Operation::kDelete;
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    out.keyText = args[1];
    const auto path = ParseKeyPath(args[1]);
    if (!path) return ERROR_BAD_PATHNAME;
    out.keyPath = *path;

    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasNext = i + 1 < args.size();
        // Switches taking an argument consume the next word through ++i; the !out.valueName guard
        // turns a second /v or /ve into a usage error, as is any switch not allowed for this
        // operation.
        if (IsSwitch(arg, "v") && hasNext && !out.valueName) {
            out.valueName = platform::Utf8ToUtf16(args[++i]);
        } else if (IsSwitch(arg, "ve") && !out.valueName) {
            out.valueName = std::u16string();
        } else if (IsSwitch(arg, "va") && out.operation == Operation::kDelete) {
            out.allValues = true;
        } else if (IsSwitch(arg, "s") && out.operation == Operation::kQuery) {
            out.recursive = true;
        } else if (IsSwitch(arg, "f") && out.operation != Operation::kQuery) {
            out.force = true;
        } else if (IsSwitch(arg, "t") && hasNext && out.operation == Operation::kAdd &&
                   !out.typeName) {
            out.typeName = args[++i];
        } else if (IsSwitch(arg, "d") && hasNext && out.operation == Operation::kAdd && !out.data) {
            out.data = args[++i];
        } else {
            return ERROR_INVALID_PARAMETER;
        }
    }
    // /va deletes every value, so naming one value as well contradicts it.
    if (out.allValues && out.valueName) return ERROR_INVALID_PARAMETER;
    // A type or data says what value to write: without /v or /ve there is none.
    if ((out.typeName || out.data) && !out.valueName) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

}  // namespace regtool
