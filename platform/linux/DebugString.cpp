#include "platform/DebugString.h"

namespace platform {

void WriteDebugString(std::u16string_view /*text*/) {}

}  // namespace platform
