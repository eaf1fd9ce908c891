/*
 * Implements Module on the dynamic loader: LoadFromSystemDirectory checks the bare name, finds the
 * entry in SystemDirectory without regard to case and hands its path to Load, which dlopens it;
 * Containing and Symbol use dladdr1's link maps to tie addresses to modules; AllExportedNames and
 * StringResource read files named after path_ rather than the loaded image.
 */
#include "platform/Module.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>

#include "platform/ElfExports.h"
#include "platform/EventMessageTable.h"
#include "platform/MachineRoot.h"
#include "platform/WideText.h"

namespace platform {
namespace {

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// dlerror reports and clears the last loader error; the fallback text covers a null return.
std::string DlError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown dynamic-loader error";
}

// No separators, NUL or dot entries, so the name can only resolve to an entry directly in the
// system directory.
bool IsBareFileName(std::u16string_view name) {
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(u"/\\") == std::u16string_view::npos &&
           name.find(u'\0') == std::u16string_view::npos;
}

// The entry of `directory` named `name` without regard to case; an exact match wins, else the
// first match in name order, so the choice does not depend on the directory's order.
std::optional<std::filesystem::path> FindNoCase(const std::filesystem::path& directory,
                                                std::u16string_view name) {
    std::vector<std::filesystem::path> matches;
    std::error_code error;
    // An unreadable directory ends the loop with no entries, so the lookup reports no file.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string file_name = entry.path().filename().string();
        const std::u16string wide = Utf8ToUtf16(file_name);
        if (wide == name) return entry.path();
        if (EqualsNoCase(wide, name)) matches.push_back(entry.path());
    }
    if (matches.empty()) return std::nullopt;
    // min_element over paths makes the pick independent of directory order: for "a.Dll" with
    // entries "a.dll" and "A.DLL", "A.DLL" wins because 'A' sorts before 'a'.
    return *std::min_element(matches.begin(), matches.end());
}

link_map* LinkMapOf(void* handle) {
    link_map* map = nullptr;
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

}  // namespace

void Module::Release(void* handle) { dlclose(handle); }

Module Module::Load(const std::filesystem::path& file, std::string* error) {
    // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps the
    // library's symbols out of the global scope.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        SetError(error, DlError());
        return {};
    }
    return Module(handle, file);
}

Module Module::LoadFromSystemDirectory(std::u16string_view file_name, std::string* error) {
    if (!IsBareFileName(file_name)) {
        SetError(error, "not a bare file name: " + Utf16ToUtf8(file_name));
        return {};
    }
    const auto directory = SystemDirectory();
    if (!directory) {
        SetError(error, "no system directory (machine root unavailable)");
        return {};
    }
    const auto file = FindNoCase(*directory, file_name);
    if (!file) {
        SetError(error, "no file " + Utf16ToUtf8(file_name) + " in " + directory->string());
        return {};
    }
    // path_ becomes the found directory entry, which may be a symbolic link, so the string-table
    // file is looked up beside that entry.
    return Load(*file, error);
}

Module Module::LoadFromSystemDirectory(std::string_view file_name, std::string* error) {
    return LoadFromSystemDirectory(Utf8ToUtf16(file_name), error);
}

Module Module::Containing(const void* address, std::string* error) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
        SetError(error, "the address lies in no loaded module");
        return {};
    }
    // An empty l_name marks the main program: dlopen(nullptr) gives its handle, and its path comes
    // from /proc/self/exe, left empty when that link cannot be read.
    if (map->l_name == nullptr || map->l_name[0] == '\0') {  // the program itself
        void* handle = dlopen(nullptr, RTLD_NOW);
        if (handle == nullptr) {
            SetError(error, DlError());
            return {};
        }
        std::error_code ignored;
        return Module(handle, std::filesystem::read_symlink("/proc/self/exe", ignored));
    }
    // RTLD_NOLOAD takes one more reference to the loaded module without loading anything.
    void* handle = dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        SetError(error, DlError());
        return {};
    }
    return Module(handle, map->l_name);
}

const void* Module::BaseAddressOf(const void* address) {
    Dl_info info{};
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

void* Module::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    void* address = dlsym(handle_, name);
    if (address == nullptr) return nullptr;
    // dlsym also searches the module's dependencies: keep only what the module itself defines.
    Dl_info info{};
    link_map* owner = nullptr;
    // Comparing link maps filters dependency hits: a name dlsym finds in the C library has the C
    // library's map as owner and yields null.
    if (dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
        owner != LinkMapOf(handle_)) {
        return nullptr;
    }
    return address;
}

std::vector<std::string> Module::AllExportedNames() const {
    if (handle_ == nullptr) return {};
    return ReadElfExports(path_);
}

std::optional<std::u16string> Module::StringResource(unsigned id, std::size_t max_chars) const {
    // A string table is small; a larger file is no string table of ours.
    constexpr std::streamsize kMaxTableBytes = 1 << 20;
    if (handle_ == nullptr) return std::nullopt;
    std::filesystem::path file = path_;
    file += kStringTableSuffix;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Reads one byte beyond the limit to tell an over-long file: exactly 1 MiB is accepted, 1 MiB
    // plus one byte is refused.
    std::string bytes(static_cast<std::size_t>(kMaxTableBytes) + 1, '\0');
    in.read(bytes.data(), kMaxTableBytes + 1);
    if (in.gcount() > kMaxTableBytes) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    const std::map<DWORD, std::u16string> table = ParseMessageTable(bytes);
    const auto found = table.find(id);
    // An empty text counts as no string; the cut is in UTF-16 units, so max_chars 3 on "Hello"
    // gives "Hel" and 0 gives an empty string.
    if (found == table.end() || found->second.empty()) return std::nullopt;
    return found->second.substr(0, max_chars);
}

}  // namespace platform
