// LINECALLPARAMS with any offsets and sizes: the checked copy refuses or copies, never reads
// past the block, and every text of an accepted copy can be read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/CallParamsCopy.h"
#include "framework/TapiStructReader.h"
#include "tests/fuzz/TapiStructureFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::vector<std::uint8_t> bytes = vxfuzz::StructureBytes(data, size);
    const auto* params = reinterpret_cast<const LINECALLPARAMS*>(bytes.data());
    CallParamsCopy copy;
    if (CallParamsCopy::Make(params, copy) != 0) {
        if (!copy.IsEmpty()) std::abort();
        return 0;
    }
    const auto reader = TapiStructReader::Open(copy.Get(), CallParamsCopy::kMinimumSize);
    if (!reader) std::abort();
    for (std::size_t field :
         {offsetof(LINECALLPARAMS, dwOrigAddressSize), offsetof(LINECALLPARAMS, dwCalledPartySize),
          offsetof(LINECALLPARAMS, dwCallingPartyIDSize)}) {
        if (reader->HasField(field + 4) && !reader->WideTextAt(field)) std::abort();
    }
    const CallParamsCopy clone = copy.Clone();
    if (clone.Size() != copy.Size()) std::abort();
    return 0;
}
