// LINEFORWARDLIST with any entry count, offsets and sizes: the reader gives entries or an error
// code, never reads past the list, and leaves nothing behind on error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/ForwardList.h"
#include "tapi/TapiStructs.h"
#include "tests/fuzz/TapiStructureFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::vector<std::uint8_t> bytes = vxfuzz::StructureBytes(data, size);
    const auto* list = reinterpret_cast<const LINEFORWARDLIST*>(bytes.data());
    const DialableParser parse = [](const std::u16string& text, DialAddressList& out) {
        return ParseDialableAddresses(text, DialCapabilities{}, kDefaultDialableChars, out);
    };
    ForwardEntryList entries;
    const LONG result = ReadForwardList(list, parse, entries);
    if (result != 0 && !entries.empty()) std::abort();
    if (entries.size() > bytes.size() / sizeof(LINEFORWARD)) std::abort();
    return 0;
}
