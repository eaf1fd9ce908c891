/*
 * Ties DeleteKeyTree to RegistryKey through the DeleteKeyTreeOf template.
 */
#include "platform/RegistryTree.h"

namespace platform {

bool DeleteKeyTree(const RegistryKey& parent, std::u16string_view name) {
    return DeleteKeyTreeOf(parent, name);
}

}  // namespace platform
