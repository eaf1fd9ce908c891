#pragma once

// The preset credentials of `/install /options=USER:PASSWORD:SERVER`: checked before anything
// is written, so that the user-interface library never finds a `setup` it cannot use (it would
// open its dialog, and an unattended install would wait for a person), stored protected as
// `setup` for the library's silent configuration, and gone again when the install ends,
// whatever its outcome: the value holds a password.
//
// Thread-compatible: the installer's one thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace vxtspinstaller {

// The text after "/options=" of the second argument of /install; nothing, after an error entry
// that says what is wrong (never quoting the text), when it cannot be passed on.
std::optional<std::u16string> CheckedSetupText(std::u16string_view extra);

// The stored `setup` for the life of the object.
class ScopedSetup {
public:
    ScopedSetup() = default;
    // Deletes `setup`, and the provider's key when Store made it and nothing else is in it now.
    ~ScopedSetup();
    ScopedSetup(const ScopedSetup&) = delete;
    ScopedSetup& operator=(const ScopedSetup&) = delete;

    // Stores `text` protected; ERROR_SUCCESS or the error (after an error entry).
    LONG Store(std::u16string_view text);

private:
    bool stored_ = false;
    bool createdKey_ = false;
};

}  // namespace vxtspinstaller
