/*
 * Builds the local-time stamp in two passes: the milliseconds are printed into the pattern in
 * place of "%t", then strftime fills in the rest from the whole seconds. A time the platform
 * cannot turn into local time gives an empty text.
 */
#include "client/text/FormatTimestamp.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/Clock.h"
#include "platform/LocalTime.h"
#include "platform/WideText.h"

namespace korvex {

std::u16string FormatTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    // Floor, not truncate, so that times before the epoch still give 0..999 ms.
    const auto wholeSeconds = floor<seconds>(sinceEpoch);
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(sinceEpoch - wholeSeconds);

    char millisecondText[8];
    std::snprintf(millisecondText, sizeof(millisecondText), "%04d",
                  static_cast<int>(milliseconds.count()));
    std::string pattern = "%m/%d %H:%M:%S:%t";
    // The digits replace "%t" before strftime sees the pattern, since strftime would otherwise
    // read it as its own tab conversion.
    pattern.replace(pattern.find("%t"), 2, millisecondText);

    const std::time_t seconds = static_cast<std::time_t>(wholeSeconds.count());
    const std::optional<std::tm> local = platform::LocalTime(seconds);
    if (!local) return {};
    char buffer[200];
    const std::size_t length = std::strftime(buffer, sizeof(buffer), pattern.c_str(), &*local);
    return platform::WidenLatin1(std::string_view(buffer, length));
}

std::u16string FormatTimestamp() { return FormatTimestamp(platform::CurrentClock().Now()); }

}  // namespace korvex
