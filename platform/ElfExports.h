// Reads the exported names of an ELF file. Private to platform/: used by Module.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The defined, globally visible (default or protected visibility, global, weak or unique
// binding) entries of the file's dynamic symbol table, without the names of its version
// definitions, sorted and without duplicates. Empty when the file cannot be read or is not a
// well-formed 64-bit ELF file of this machine's byte order.
std::vector<std::string> ReadElfExports(const std::filesystem::path& file);

}  // namespace platform
