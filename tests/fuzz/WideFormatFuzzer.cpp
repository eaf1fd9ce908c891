// The wide formatter with an arbitrary format and arbitrary arguments: it never crashes, never
// throws, and no text it gives is longer than its documented bound; formatting within a smaller
// bound gives the start of the same text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/WideText.h"
#include "tests/fuzz/FuzzText.h"

namespace {

using platform::detail::FormatArg;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Texts the arguments point into; reserved so that the views stay valid.
    std::vector<std::u16string> wide;
    std::vector<std::string> narrow;
    wide.reserve(8);
    narrow.reserve(8);
    std::vector<FormatArg> args;
    const std::uint8_t limitByte = input.ConsumeIntegral<std::uint8_t>();
    const int count = input.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < count; ++i) {
        switch (input.ConsumeIntegralInRange(0, 5)) {
            case 0:
                args.push_back(FormatArg::Integer(FormatArg::Kind::kSigned,
                                                  input.ConsumeIntegral<std::uint64_t>(),
                                                  8 << input.ConsumeIntegralInRange(0, 3)));
                break;
            case 1:
                args.push_back(FormatArg::Integer(FormatArg::Kind::kUnsigned,
                                                  input.ConsumeIntegral<std::uint64_t>(),
                                                  8 << input.ConsumeIntegralInRange(0, 3)));
                break;
            case 2:
                wide.push_back(fuzz::WideFrom(input.ConsumeRandomLengthString(64)));
                args.push_back(FormatArg::Wide(std::u16string_view(wide.back())));
                break;
            case 3:
                narrow.push_back(input.ConsumeRandomLengthString(64));
                args.push_back(FormatArg::Narrow(std::string_view(narrow.back())));
                break;
            case 4:
                args.push_back(FormatArg::Wide(static_cast<const char16_t*>(nullptr)));
                break;
            case 5:
                args.push_back(FormatArg::Pointer(
                    reinterpret_cast<const void*>(input.ConsumeIntegral<std::uintptr_t>())));
                break;
        }
    }
    // Formats are mostly ASCII: one byte per unit keeps '%' directives frequent.
    const std::string formatBytes = input.ConsumeRemainingBytesAsString();
    const std::u16string format(formatBytes.begin(), formatBytes.end());
    const auto text = platform::detail::FormatWithArgs(format, args);
    if (text && text->size() > platform::kMaxWideFormatUnits) std::abort();
    // The bounded form gives the start of the same text, marked as cut exactly when it is
    // longer; it refuses only what the unbounded form refuses for a mismatch.
    const std::size_t bound = limitByte;
    const auto bounded = platform::detail::FormatWithArgsBounded(format, args, bound);
    if (bounded && bounded->text.size() > bound) std::abort();
    if (text) {
        if (!bounded || bounded->text != text->substr(0, bound) ||
            bounded->cut != (text->size() > bound)) {
            std::abort();
        }
    } else if (bounded && !bounded->cut) {
        std::abort();  // refused whole, yet formatted within a smaller bound
    }
    return 0;
}
