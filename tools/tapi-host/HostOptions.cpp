/*
 * Turns the program's argument list into HostOptions. Once TAPI's provider list is known, it fills
 * in the provider file and id from that list, unless the user named a provider. ParseHostOptions
 * has to run first, because ChooseListedProvider reads the provider_named and provider_id_named
 * flags that ParseHostOptions sets.
 */
#include "tools/tapi-host/HostOptions.h"

#include <algorithm>

#include "platform/WideText.h"
#include "tools/tapi-host/CommandLine.h"

namespace hostcli {

std::optional<HostOptions> ParseHostOptions(const std::vector<std::string>& args,
                                            std::string* error) {
    // fail writes the reason only when the caller passed an error string, and returns empty, so
    // each branch can exit with one expression.
    const auto fail = [error](std::string text) -> std::optional<HostOptions> {
        if (error != nullptr) *error = std::move(text);
        return std::nullopt;
    };
    HostOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Help flags take no value, and parsing goes on afterwards, so a bad option after --help
        // still fails the parse.
        if (name == "--help" || name == "-h" || name == "help") {
            options.help = true;
            continue;
        }
        // Every other argument is a name followed by exactly one value. An unknown name in last
        // place is reported here as needing a value, not as an unknown option.
        if (i + 1 >= args.size()) return fail(name + " needs a value");
        const std::string& value = args[++i];
        if (name == "--provider") {
            options.provider = value;
            options.provider_named = true;
        } else if (name == "--script") {
            options.script = value;
        } else if (name == "--connect") {
            const std::optional<platform::net::ConnectionMapping> mapping =
                platform::net::ParseConnectionMapping(value);
            if (!mapping) return fail("--connect takes HOST:PORT=ADDRESS:PORT, not " + value);
            options.connections.push_back(*mapping);
        } else if (name == "--provider-id" || name == "--line-base" || name == "--phone-base") {
            const std::optional<unsigned long> number = ParseNumber(value);
            if (!number) return fail(name + " takes a number, not " + value);
            // Binds a reference to whichever of the three id fields the option names, so one
            // number parse and one assignment serve all three options.
            DWORD& field = name == "--provider-id" ? options.ids.provider_id
                           : name == "--line-base" ? options.ids.line_base
                                                   : options.ids.phone_base;
            field = static_cast<DWORD>(*number);
            // Only --provider-id is marked as given; ChooseListedProvider relies on this mark to
            // pick an entry by id instead of the first one.
            if (name == "--provider-id") options.provider_id_named = true;
        } else {
            return fail("unknown option " + name);
        }
    }
    return options;
}

bool ChooseListedProvider(HostOptions& options, const std::vector<tapi32::ProviderEntry>& listed,
                          std::string* error) {
    if (options.provider_named || listed.empty()) return true;
    const auto chosen = std::ranges::find_if(listed, [&](const tapi32::ProviderEntry& entry) {
        // Without --provider-id this predicate holds for every entry, so find_if yields the first
        // listed entry; with it, find_if yields the entry whose permanent id matches.
        return !options.provider_id_named || entry.permanentId == options.ids.provider_id;
    });
    if (chosen == listed.end()) {
        if (error != nullptr) {
            *error = "provider " + std::to_string(options.ids.provider_id) +
                     " is not in TAPI's provider list";
        }
        return false;
    }
    // The list holds file names as UTF-16, while options keep the provider as UTF-8.
    options.provider = platform::Utf16ToUtf8(chosen->fileName);
    // When no id was given, this replaces the default id with the chosen entry's id, so the
    // provider that starts and its id agree.
    options.ids.provider_id = chosen->permanentId;
    return true;
}

}  // namespace hostcli
