// Deleting a registry key with everything below it, one key at a time, as the installer and the
// configuration do: the way that works whatever the registry allows to delete as a whole.
#pragma once

#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace platform {

// Deletes the subkey `name` of `parent` with every key below it: a plain delete first; when that
// fails, each subkey in turn (depth first), then the key. A subkey that cannot be deleted is
// passed over, so the walk always ends; it then leaves the key (and that subkey) in place.
// True when the key is gone afterwards, also when it was not there at all.
bool DeleteKeyTree(const RegistryKey& parent, std::u16string_view name);

// The same over any key type with RegistryKey's DeleteKey, OpenKey and EnumKey.
template <typename Key>
bool DeleteKeyTreeOf(const Key& parent, std::u16string_view name) {
    const LONG deleted = parent.DeleteKey(name);
    if (deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) return true;
    Key key;
    const LONG opened = parent.OpenKey(name, key);
    if (opened != ERROR_SUCCESS) return opened == ERROR_FILE_NOT_FOUND;
    std::u16string child;
    for (DWORD index = 0;;) {
        const LONG found = key.EnumKey(index, child);
        if (found == ERROR_NO_MORE_ITEMS) break;
        if (found != ERROR_SUCCESS) return false;
        // A subkey that stays is stepped over; the next one moves to its index otherwise.
        if (!DeleteKeyTreeOf(key, child)) ++index;
    }
    const LONG last = parent.DeleteKey(name);
    return last == ERROR_SUCCESS || last == ERROR_FILE_NOT_FOUND;
}

}  // namespace platform
