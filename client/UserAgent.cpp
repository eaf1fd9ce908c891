/*
 * Formats the User-Agent from the compiled-in version, installation id and user count.
 */
#include "client/UserAgent.h"

#include "client/Version.h"
#include "client/text/FormatWide.h"

namespace korvex {

std::u16string MakeUserAgent(std::u16string_view installationId, std::uint32_t userCount) {
    // The count is passed as int32 to match %d.
    return FormatWide(u"korvex_Tapi / %s (windows) %s users=%d", kClientVersion, installationId,
                      static_cast<std::int32_t>(userCount));
}

}  // namespace korvex
