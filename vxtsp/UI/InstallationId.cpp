/*
 * Reads the stored installation id, or makes a new GUID when none is stored, and strips its braces
 * and dashes.
 */
#include "vxtsp/UI/InstallationId.h"

#include <optional>

#include "client/Settings.h"
#include "platform/Guid.h"

namespace vxtspui {

std::u16string StripGuidPunctuation(std::u16string_view text) {
    std::u16string digits;
    for (const char16_t unit : text) {
        if (unit != u'{' && unit != u'}' && unit != u'-') digits += unit;
    }
    return digits;
}

std::u16string GetInstallationId() {
    std::u16string id = korvex::ReadSettingString(u"InstallationId");
    // A stored id is used as it is. A new GUID is made only when none is stored, and if that fails
    // too, the result is empty.
    if (id.empty()) {
        if (const std::optional<platform::Guid> guid = platform::CreateGuid()) {
            id = platform::GuidToString(*guid);
        }
    }
    return StripGuidPunctuation(id);
}

}  // namespace vxtspui
