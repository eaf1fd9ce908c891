#include "platform/SecureClear.h"

#include <string.h>

namespace platform {
namespace {

template <typename Text>
void ClearBuffer(Text& text) {
    // Growing to the capacity never reallocates and makes the whole buffer the text's own, so
    // characters left there by an earlier, longer content are cleared too.
    text.resize(text.capacity());
    explicit_bzero(text.data(), text.size() * sizeof(typename Text::value_type));
    text.clear();
}

}  // namespace

void SecureClear(std::string& text) { ClearBuffer(text); }

void SecureClear(std::u16string& text) { ClearBuffer(text); }

void SecureClearBytes(void* data, std::size_t size) { explicit_bzero(data, size); }

}  // namespace platform
