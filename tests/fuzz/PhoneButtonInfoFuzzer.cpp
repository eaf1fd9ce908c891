// PHONEBUTTONINFO with any offsets and sizes: the checked copy refuses or copies, never reads
// past the block, and the parts of an accepted copy lie inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/PhoneButtonInfoCopy.h"
#include "framework/TapiStructReader.h"
#include "tests/fuzz/TapiStructureFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::vector<std::uint8_t> bytes = vxfuzz::StructureBytes(data, size);
    const auto* info = reinterpret_cast<const PHONEBUTTONINFO*>(bytes.data());
    PhoneButtonInfoCopy copy;
    if (PhoneButtonInfoCopy::Make(info, copy) != 0) {
        if (!copy.IsEmpty()) std::abort();
        return 0;
    }
    const auto reader = TapiStructReader::Open(copy.Get(), PhoneButtonInfoCopy::kMinimumSize);
    if (!reader) std::abort();
    if (!reader->PartAt(offsetof(PHONEBUTTONINFO, dwButtonTextSize)) ||
        !reader->PartAt(offsetof(PHONEBUTTONINFO, dwDevSpecificSize))) {
        std::abort();
    }
    if (copy.Size() < sizeof(PHONEBUTTONINFO)) std::abort();
    return 0;
}
