// Loading shared libraries the way Windows loads DLLs from System32, and asking what they export.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One loaded shared library; unloaded (one reference given back) when destroyed.
// Thread-compatible; the queries are const and may run on several threads at once.
class Module {
public:
    Module() = default;  // nothing loaded
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module();

    // Loads the file of that name from SystemDirectory() (MachineRoot.h). The name is a bare
    // file name ("vxtapi.tsp"), matched against the directory's entries without regard to case
    // (an exact match wins); the entry may be a symbolic link to the built library. On failure
    // the result is not loaded and `error` (when given) says why.
    static Module LoadFromSystemDirectory(std::u16string_view file_name,
                                          std::string* error = nullptr);
    static Module LoadFromSystemDirectory(std::string_view file_name, std::string* error = nullptr);

    // Loads a library by path.
    static Module Load(const std::filesystem::path& file, std::string* error = nullptr);

    // A handle to the module (shared library or the program) that contains `address`, taking
    // one reference to it: a library asks this with the address of one of its own functions to
    // look at its own exports. Not loaded when the address is in no module.
    static Module Containing(const void* address, std::string* error = nullptr);

    // The address at which the module that contains `address` is loaded (what VirtualQuery and
    // dladdr call its base); null when the address is in no module. Takes no reference, so it
    // may run while the system loads or unloads that module.
    static const void* BaseAddressOf(const void* address);

    bool IsLoaded() const { return handle_ != nullptr; }

    // The file the module was loaded from.
    const std::filesystem::path& Path() const { return path_; }

    // The address of a symbol defined by this module itself (not by a library it depends on);
    // null when it has none of that name.
    void* Symbol(const char* name) const;

    // Whether this module itself defines `name`.
    bool Exports(const char* name) const { return Symbol(name) != nullptr; }

    // Those of `names` that this module defines, in the order given.
    std::vector<std::string> ExportedNames(std::span<const std::string_view> names) const;

    // The string resource `id` of the module, cut to `max_chars` characters; none when the
    // module has no such string (or an empty one). Windows: the module's string table
    // (RT_STRING). Linux: the string-table file beside the module, named after it with
    // kStringTableSuffix appended, in the message-table format (EventMessageTable.h: one
    // "<id> <text>" per line, UTF-8).
    static constexpr std::string_view kStringTableSuffix = ".strings";
    std::optional<std::u16string> StringResource(unsigned id, std::size_t max_chars) const;

    // Every symbol that the module exports, sorted. Linux: the defined, globally visible entries
    // of its dynamic symbol table (version-definition names excluded), read from the module's
    // file; empty when the file cannot be read or is not a 64-bit ELF file. Windows: the names of
    // its export directory, read from the loaded image.
    std::vector<std::string> AllExportedNames() const;

private:
    Module(void* handle, std::filesystem::path path);
    // Gives one reference to a loaded module back to the system (dlclose, FreeLibrary).
    static void Release(void* handle);

    void* handle_ = nullptr;  // from dlopen; on Windows the HMODULE
    std::filesystem::path path_;
};

}  // namespace platform
