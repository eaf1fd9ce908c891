// Message-table files and the texts expanded from them come from disk and from the entries'
// writers: parsing and expansion never crash, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/EventMessageTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto table = platform::ParseMessageTable(bytes);
    // Every text of the table, expanded with insertion strings that hold directives themselves.
    const std::vector<std::u16string> strings = {u"%1", u"%%", u"%2%1", u""};
    for (const auto& [id, text] : table) {
        (void)id;
        (void)platform::ExpandInsertionStrings(text, strings);
    }
    return 0;
}
