// platform::Module over the system's loader: LoadLibraryW, GetProcAddress, FreeLibrary.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/MachineRoot.h"
#include "platform/Module.h"
#include "platform/WideText.h"
#include "platform/win32/PeExports.h"
#include "platform/win32/Win32Api.h"

namespace platform {
namespace {

// `error` may be null when the caller wants no message.
void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// Must run right after the failed call, while GetLastError still holds its code.
std::string LoaderError(const char* what) {
    return std::string(what) + " failed with error " + std::to_string(::GetLastError());
}

// Rejects separators, a drive colon, "." and "..", and embedded NULs, so the name can only mean a
// file directly inside the system directory; "..\\x.dll" and "C:x.dll" both fail.
bool IsBareFileName(std::u16string_view name) {
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(u"/\\:") == std::u16string_view::npos &&
           name.find(u'\0') == std::u16string_view::npos;
}

// GetModuleFileNameW returns the buffer's size when the name was cut short, so the buffer doubles:
// 260, 520, and so on, until a size of 32768 or more still cuts it short, which gives an empty
// path.
std::filesystem::path ModuleFileName(HMODULE module) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const Win32Dword length =
            ::GetModuleFileNameW(module, buffer.data(), static_cast<Win32Dword>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

HMODULE AsModule(void* handle) { return static_cast<HMODULE>(handle); }

}  // namespace

void Module::Release(void* handle) { ::FreeLibrary(AsModule(handle)); }

// The returned Module keeps the reference LoadLibraryW took, together with the file name the
// loader actually used.
Module Module::Load(const std::filesystem::path& file, std::string* error) {
    HMODULE module = ::LoadLibraryW(file.c_str());
    if (module == nullptr) {
        SetError(error, LoaderError("LoadLibraryW"));
        return {};
    }
    return Module(module, ModuleFileName(module));
}

// The UTF-16 name is checked first, so a rejected name never reaches the loader.
Module Module::LoadFromSystemDirectory(std::u16string_view file_name, std::string* error) {
    if (!IsBareFileName(file_name)) {
        SetError(error, "not a bare file name: " + Utf16ToUtf8(file_name));
        return {};
    }
    const auto directory = SystemDirectory();
    if (!directory) {
        SetError(error, LoaderError("GetSystemDirectoryW"));
        return {};
    }
    // A full path: the system's search order (the program's directory first) plays no part.
    std::u16string path = directory->u16string();
    path += u'\\';
    path += file_name;
    // Load sets `error` itself when the file cannot be loaded.
    return Load(std::filesystem::path(path), error);
}

// Converts the UTF-8 name and goes through the same checks as the UTF-16 overload.
Module Module::LoadFromSystemDirectory(std::string_view file_name, std::string* error) {
    return LoadFromSystemDirectory(Utf8ToUtf16(file_name), error);
}

// Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT the module's reference count is raised, so
// the returned Module owns a reference of its own, which Release gives back.
Module Module::Containing(const void* address, std::string* error) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              static_cast<const wchar_t*>(address), &module) ||
        module == nullptr) {
        SetError(error, "the address lies in no loaded module");
        return {};
    }
    return Module(module, ModuleFileName(module));
}

// Here the reference count is left as it is, so nothing needs releasing; the address stays
// meaningful only while the module stays loaded.
const void* Module::BaseAddressOf(const void* address) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<const wchar_t*>(address), &module)) {
        return nullptr;
    }
    return module;  // an HMODULE is the address the image is loaded at
}

// Null when no module is held, when `name` is null, or when the module exports no such name.
void* Module::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    // GetProcAddress looks only at the module's own export directory.
    return reinterpret_cast<void*>(::GetProcAddress(AsModule(handle_), name));
}

// The names are read from the image's export table by ReadPeExports.
std::vector<std::string> Module::AllExportedNames() const {
    if (handle_ == nullptr) return {};
    return win32::ReadPeExports(handle_);
}

std::optional<std::u16string> Module::StringResource(unsigned id, std::size_t max_chars) const {
    // Resource ids are 16 bits, so a larger id names no string.
    if (handle_ == nullptr || id > 0xFFFF) return std::nullopt;
    const HMODULE module = AsModule(handle_);
    // A string table is kept in blocks of 16 strings, block n + 1 holding ids 16n to 16n + 15;
    // each string is a length word followed by that many UTF-16 units.
    // A resource named by number, as MAKEINTRESOURCEW makes it.
    const auto numbered = [](std::uintptr_t number) {
        return reinterpret_cast<const wchar_t*>(number);
    };
    constexpr std::uintptr_t kStringType = 6;  // RT_STRING
    // For example id 35 is looked for in block 35 / 16 + 1 = 3, and three strings (35 % 16) are
    // skipped within it.
    const HRSRC block = ::FindResourceW(module, numbered(id / 16 + 1), numbered(kStringType));
    if (block == nullptr) return std::nullopt;
    const HGLOBAL loaded = ::LoadResource(module, block);
    if (loaded == nullptr) return std::nullopt;
    const auto* units = static_cast<const char16_t*>(::LockResource(loaded));
    if (units == nullptr) return std::nullopt;
    const std::size_t count = ::SizeofResource(module, block) / sizeof(char16_t);
    std::size_t at = 0;
    // Each step moves past one length word and the units it counts, checking against the
    // resource's size first, so a damaged block cannot lead past its end.
    for (unsigned skip = id % 16; skip > 0; --skip) {
        if (at >= count) return std::nullopt;
        at += 1 + units[at];
    }
    if (at >= count) return std::nullopt;
    const std::size_t length = units[at];
    // A length of zero means the id has no string. A longer string is cut to `max_chars`, so a
    // length of 50 with a limit of 20 returns its first 20 units.
    if (length == 0 || at + 1 + length > count) return std::nullopt;
    return std::u16string(units + at + 1, std::min(length, max_chars));
}

}  // namespace platform
