// Fetching TAPI's self-sized structures from a provider and describing them in a few lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tapi/Tapi.h"

namespace hostcli {

// A structure as the provider filled it: 4-byte aligned bytes whose first word is dwTotalSize.
struct StructBuffer {
    std::vector<DWORD> words;
    const void* Data() const { return words.data(); }
    DWORD Total() const { return words.empty() ? 0 : words[0]; }
};

// Calls `fill` with a buffer of growing size until the provider's dwNeededSize fits (at most
// 64 KiB, four tries), as TAPI does; the provider's result of the last call.
LONG FetchStruct(std::size_t fixed_size, const std::function<LONG(void*)>& fill,
                 StructBuffer& buffer);

// One line each: "name \"alice\", permanent id 0x00010001, addresses 1, ...". Texts are read
// only within dwTotalSize.
std::vector<std::string> DescribeLineCaps(const StructBuffer& caps);
std::vector<std::string> DescribeLineStatus(const StructBuffer& status);
std::vector<std::string> DescribeCallInfo(const StructBuffer& info);
std::vector<std::string> DescribeCallStatus(const StructBuffer& status);

}  // namespace hostcli
