/*
 * Lists the names a 64-bit ELF library exports through its dynamic symbol tables. The whole file
 * is read into a Bytes view whose every read is bounds-checked. The section headers are copied
 * out, version-definition names are gathered, and each dynamic symbol table is scanned. The answer
 * is sorted and without duplicates. It is empty for a file that cannot be read, is not 64-bit ELF
 * in the host's byte order, or is cut short.
 */
#include "platform/ElfExports.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string_view>

namespace platform {
namespace {

// A read-only view of the file's bytes with bounds-checked access: a truncated or forged file
// yields nothing instead of a read past the end.
class Bytes {
public:
    explicit Bytes(std::vector<char> data) : data_(std::move(data)) {}

    template <typename T>
    std::optional<T> Read(std::uint64_t offset) const {
        // The offset is tested first so that size - offset cannot underflow. For example, with 100
        // bytes, offset 96 and an 8-byte T, only 4 bytes remain, so the answer is nothing. memcpy
        // allows unaligned offsets.
        if (offset > data_.size() || data_.size() - offset < sizeof(T)) return std::nullopt;
        T value;
        std::memcpy(&value, data_.data() + offset, sizeof(T));
        return value;
    }

    // The NUL-terminated text at `offset` within [begin, begin + size).
    std::optional<std::string_view> Text(std::uint64_t begin, std::uint64_t size,
                                         std::uint64_t offset) const {
        if (begin > data_.size() || size > data_.size() - begin || offset >= size) {
            return std::nullopt;
        }
        const char* start = data_.data() + begin + offset;
        // memchr stops at the section's end, so a name with no NUL inside the section is refused.
        const char* end = static_cast<const char*>(std::memchr(start, '\0', size - offset));
        if (end == nullptr) return std::nullopt;
        return std::string_view(start, static_cast<std::size_t>(end - start));
    }

private:
    std::vector<char> data_;
};

std::optional<std::vector<char>> ReadLibraryFile(const std::filesystem::path& file) {
    // std::ios::ate opens at the end, so tellg gives the file size.
    std::ifstream stream(file, std::ios::binary | std::ios::ate);
    if (!stream) return std::nullopt;
    // One read of the whole file: libraries built with sanitizers and debug information run to
    // a hundred megabytes and more.
    const std::streamoff size = stream.tellg();
    if (size < 0) return std::nullopt;
    std::vector<char> data(static_cast<std::size_t>(size));
    stream.seekg(0);
    if (!stream.read(data.data(), size)) return std::nullopt;
    return data;
}

std::optional<std::vector<Elf64_Shdr>> SectionHeaders(const Bytes& bytes,
                                                      const Elf64_Ehdr& header) {
    // A matching entry size lets the headers be read as an array; an e_shnum of 0 gives an empty
    // list.
    if (header.e_shentsize != sizeof(Elf64_Shdr)) return std::nullopt;
    std::vector<Elf64_Shdr> sections;
    for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
        auto section = bytes.Read<Elf64_Shdr>(header.e_shoff + i * sizeof(Elf64_Shdr));
        if (!section) return std::nullopt;
        sections.push_back(*section);
    }
    return sections;
}

// Names of the version definitions (the linker adds an absolute symbol for each).
std::set<std::string, std::less<>> VersionDefinitionNames(const Bytes& bytes,
                                                          const std::vector<Elf64_Shdr>& sections) {
    // std::less<> lets contains take the string_view below without building a string.
    std::set<std::string, std::less<>> names;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_GNU_verdef || section.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strings = sections[section.sh_link];
        std::uint64_t offset = section.sh_offset;
        // sh_info holds the count of definitions. vd_aux and vd_next are offsets from the current
        // definition, and a vd_next of 0 ends the chain early.
        for (std::uint64_t i = 0; i < section.sh_info; ++i) {
            const auto definition = bytes.Read<Elf64_Verdef>(offset);
            if (!definition) break;
            const auto aux = bytes.Read<Elf64_Verdaux>(offset + definition->vd_aux);
            if (aux) {
                if (auto name = bytes.Text(strings.sh_offset, strings.sh_size, aux->vda_name)) {
                    names.emplace(*name);
                }
            }
            if (definition->vd_next == 0) break;
            offset += definition->vd_next;
        }
    }
    return names;
}

bool IsExported(const Elf64_Sym& symbol) {
    const unsigned binding = ELF64_ST_BIND(symbol.st_info);
    const unsigned visibility = ELF64_ST_VISIBILITY(symbol.st_other);
    // Hidden and internal symbols, undefined ones and unnamed ones are not exports.
    return symbol.st_shndx != SHN_UNDEF && symbol.st_name != 0 &&
           (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE) &&
           (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}

}  // namespace

std::vector<std::string> ReadElfExports(const std::filesystem::path& file) {
    auto data = ReadLibraryFile(file);
    if (!data) return {};
    const Bytes bytes(std::move(*data));
    const auto header = bytes.Read<Elf64_Ehdr>(0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64) {
        return {};
    }
    constexpr unsigned char kNativeOrder =
        std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    // Fields are copied in host order, so a file in the other byte order is refused rather than
    // misread.
    if (header->e_ident[EI_DATA] != kNativeOrder) return {};
    const auto sections = SectionHeaders(bytes, *header);
    if (!sections) return {};
    const auto version_names = VersionDefinitionNames(bytes, *sections);

    std::set<std::string> exported;
    for (const Elf64_Shdr& section : *sections) {
        if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections->size() ||
            section.sh_entsize != sizeof(Elf64_Sym)) {
            continue;
        }
        const Elf64_Shdr& strings = (*sections)[section.sh_link];
        const std::uint64_t count = section.sh_size / sizeof(Elf64_Sym);
        // Entry 0 of a symbol table is the reserved null symbol. A trailing partial entry is
        // dropped by the division.
        for (std::uint64_t i = 1; i < count; ++i) {
            const auto symbol = bytes.Read<Elf64_Sym>(section.sh_offset + i * sizeof(Elf64_Sym));
            // One unreadable symbol or name empties the whole answer rather than giving a partial
            // list.
            if (!symbol) return {};
            if (!IsExported(*symbol)) continue;
            const auto name = bytes.Text(strings.sh_offset, strings.sh_size, symbol->st_name);
            if (!name) return {};
            if (symbol->st_shndx == SHN_ABS && version_names.contains(*name)) continue;
            exported.emplace(*name);
        }
    }
    return {exported.begin(), exported.end()};
}

}  // namespace platform
