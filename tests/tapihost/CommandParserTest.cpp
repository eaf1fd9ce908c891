// The host's command parser and option parser, and the written form of connection-map entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/ConnectionMapping.h"
#include "tools/tapi-host/CommandLine.h"
#include "tools/tapi-host/HostCommands.h"
#include "tools/tapi-host/HostOptions.h"

namespace {

using hostcli::ParsedCommand;
using Words = std::vector<std::string>;

// Quotes join into the word they touch, so a"b c"d is one word ab cd and "" is an empty word; #
// begins a comment only at the start of a word outside quotes; tabs and a trailing CR count as
// blanks.
TEST(CommandParserTest, SplitsWordsWithQuotesAndComments) {
    struct Case {
        const char* line;
        bool ok;
        Words words;
    };
    const Case cases[] = {
        {"", true, {}},
        {"   \t ", true, {}},
        {"# a comment", true, {}},
        {"makecall 0 201", true, {"makecall", "0", "201"}},
        {"  makecall\t0   201  \r", true, {"makecall", "0", "201"}},
        {"echo \"two words\" and", true, {"echo", "two words", "and"}},
        {"echo \"\"", true, {"echo", ""}},
        {"echo a\"b c\"d", true, {"echo", "ab cd"}},
        {"echo a#b # rest", true, {"echo", "a#b"}},
        {"echo \"# kept\"", true, {"echo", "# kept"}},
        {"echo \"open", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        const auto words = hostcli::SplitWords(c.line, &error);
        // An unterminated quote yields no words at all, not the words before it, with the error
        // text exactly as shown.
        ASSERT_EQ(words.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*words, c.words);
        } else {
            EXPECT_EQ(error, "unterminated quote");
        }
    }
}

TEST(CommandParserTest, FindsTheRowAndChecksTheNumberOfArguments) {
    struct Case {
        const char* line;
        ParsedCommand::Kind kind;
        const char* row;  // the command found, or the start of the error
        Words args;
    };
    // Names match case-insensitively, OPEN finding open; the argument count must fit the row, so
    // status takes zero or one and wait refuses a single one; blank or comment-only lines are
    // kEmpty, and splitting errors become kError.
    const Case cases[] = {
        {"  # nothing", ParsedCommand::Kind::kEmpty, "", {}},
        {"open 0", ParsedCommand::Kind::kCommand, "open", {"0"}},
        {"OPEN line1", ParsedCommand::Kind::kCommand, "open", {"line1"}},
        {"makecall 0 \"+49 (89) 1234\"", ParsedCommand::Kind::kCommand, "makecall",
         {"0", "+49 (89) 1234"}},
        {"status", ParsedCommand::Kind::kCommand, "status", {}},
        {"status 0", ParsedCommand::Kind::kCommand, "status", {"0"}},
        {"wait LINE_CALLSTATE CONNECTED call1 5000", ParsedCommand::Kind::kCommand, "wait",
         {"LINE_CALLSTATE", "CONNECTED", "call1", "5000"}},
        {"echo", ParsedCommand::Kind::kCommand, "echo", {}},
        {"quit", ParsedCommand::Kind::kCommand, "quit", {}},
        {"open", ParsedCommand::Kind::kError, "usage: open LINE", {}},
        {"open 0 1", ParsedCommand::Kind::kError, "usage: open LINE", {}},
        {"status 0 1", ParsedCommand::Kind::kError, "usage: status [LINE]", {}},
        {"wait 5000", ParsedCommand::Kind::kError, "usage: wait EVENT", {}},
        {"quit now", ParsedCommand::Kind::kError, "usage: quit", {}},
        {"dial 0 201", ParsedCommand::Kind::kError, "unknown command dial", {}},
        {"drop \"call1", ParsedCommand::Kind::kError, "unterminated quote", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ParsedCommand parsed = hostcli::ParseCommand(c.line);
        ASSERT_EQ(parsed.kind, c.kind) << parsed.error;
        if (c.kind == ParsedCommand::Kind::kCommand) {
            // parsed.row points into the command table, so only its name is compared here.
            EXPECT_EQ(parsed.row->name, c.row);
            EXPECT_EQ(parsed.args, c.args);
        } else if (c.kind == ParsedCommand::Kind::kError) {
            // rfind from position 0 returns 0 only when the error begins with c.row, so the usage
            // or error text may go on after it.
            EXPECT_EQ(parsed.error.rfind(c.row, 0), 0u) << parsed.error;
        }
    }
}

TEST(CommandParserTest, EveryRowIsReachableByItsNameAndAcceptsItsFewestArguments) {
    for (const hostcli::CommandRow& row : hostcli::CommandTable()) {
        SCOPED_TRACE(std::string(row.name));
        std::string line(row.name);
        // Builds the name followed by min_args dummy words, e.g. "open x" for one, which must find
        // this very row by address; a later row sharing an earlier row's name would find the
        // earlier one and fail.
        for (std::size_t i = 0; i < row.min_args; ++i) line += " x";
        const ParsedCommand parsed = hostcli::ParseCommand(line);
        ASSERT_EQ(parsed.kind, ParsedCommand::Kind::kCommand) << parsed.error;
        EXPECT_EQ(parsed.row, &row);
        // The range of accepted argument counts must not be empty, and every row must have a
        // handler.
        EXPECT_LE(row.min_args, row.max_args);
        EXPECT_NE(row.run, nullptr);
    }
}

TEST(CommandParserTest, ReadsTheProgramsOptions) {
    struct Case {
        Words args;
        bool ok;
        const char* check;  // what the error starts with, or a field description
    };
    // Numbers may be hex, so 0x10 gives a line base of 16, while 0x100000000 does not fit 32 bits
    // and is refused; --connect may repeat; help, as --help or the bare word even after other
    // options, sets help instead of failing.
    const Case cases[] = {
        {{}, true, "defaults"},
        {{"--provider", "other.tsp", "--provider-id", "3", "--line-base", "0x10", "--phone-base",
          "2", "--script", "demo.txt"},
         true,
         "all"},
        {{"--connect", "pbx.korvex.test:443=127.0.0.1:40123", "--connect",
          "other.test:443=[::1]:40124"},
         true,
         "connect"},
        {{"--provider"}, false, "--provider needs a value"},
        {{"--provider-id", "one"}, false, "--provider-id takes a number"},
        {{"--line-base", "0x100000000"}, false, "--line-base takes a number"},
        {{"--connect", "pbx.korvex.test=127.0.0.1:40123"}, false, "--connect takes"},
        {{"--verbose", "1"}, false, "unknown option --verbose"},
        {{"--help"}, true, "help"},
        {{"--provider", "x.tsp", "help"}, true, "help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        std::string error;
        const auto options = hostcli::ParseHostOptions(c.args, &error);
        ASSERT_EQ(options.has_value(), c.ok) << error;
        if (!c.ok) {
            // Errors are matched by prefix only.
            EXPECT_EQ(error.rfind(c.check, 0), 0u) << error;
            continue;
        }
        // check names which fields to compare when the parse succeeds.
        if (std::string(c.check) == "defaults") {
            EXPECT_EQ(options->provider, "vxtapi.tsp");
            EXPECT_EQ(options->ids.provider_id, 1u);
            // Without --script, script stays unset.
            EXPECT_FALSE(options->script);
        } else if (std::string(c.check) == "help") {
            EXPECT_TRUE(options->help);
        } else if (std::string(c.check) == "all") {
            EXPECT_EQ(options->provider, "other.tsp");
            EXPECT_EQ(options->ids.provider_id, 3u);
            EXPECT_EQ(options->ids.line_base, 16u);
            EXPECT_EQ(options->ids.phone_base, 2u);
            EXPECT_EQ(options->script, "demo.txt");
        } else {
            ASSERT_EQ(options->connections.size(), 2u);
            // A bracketed IPv6 target is stored without its brackets.
            EXPECT_EQ(options->connections[1].target.address, "::1");
        }
    }
}

TEST(CommandParserTest, WithoutAProviderNamedTheHostStartsOneTapiLists) {
    const std::vector<tapi32::ProviderEntry> listed = {{4, u"first.tsp"}, {9, u"vxtapi.tsp"}};
    struct Case {
        const char* name;
        Words args;
        std::vector<tapi32::ProviderEntry> listed;
        bool ok;
        std::string provider;
        DWORD id;
    };
    // With no provider named, the first listed entry is taken (first.tsp, id 4); a given id picks
    // its listed entry and fails if absent; a named provider keeps its name and default id 1
    // whatever the list holds; an empty list leaves the default name with the given id.
    const Case cases[] = {
        {"the first listed", {}, listed, true, "first.tsp", 4},
        {"the listed id", {"--provider-id", "9"}, listed, true, "vxtapi.tsp", 9},
        {"an id not listed", {"--provider-id", "5"}, listed, false, "", 0},
        {"a provider named", {"--provider", "other.tsp"}, listed, true, "other.tsp", 1},
        {"nothing listed", {"--provider-id", "5"}, {}, true, "vxtapi.tsp", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto options = hostcli::ParseHostOptions(c.args, &error);
        // Every option set here parses; only the choice among listed providers can fail.
        ASSERT_TRUE(options) << error;
        // ChooseListedProvider updates options in place, read back below.
        ASSERT_EQ(hostcli::ChooseListedProvider(*options, c.listed, &error), c.ok);
        if (!c.ok) {
            EXPECT_EQ(error, "provider 5 is not in TAPI's provider list");
            continue;
        }
        EXPECT_EQ(options->provider, c.provider);
        EXPECT_EQ(options->ids.provider_id, c.id);
    }
}

// Ports run 1 to 65535 with no sign and no empty field, the host must be non-empty and free of
// blanks and CR LF, and a second = is refused.
TEST(ConnectionMappingTest, ReadsOnlyWholeWellFormedEntries) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        unsigned port;
        const char* address;
        unsigned targetPort;
    };
    const Case cases[] = {
        {"pbx.korvex.test:443=127.0.0.1:40123", true, "pbx.korvex.test", 443, "127.0.0.1", 40123},
        {"PBX-1.example:8443=10.0.0.2:1", true, "PBX-1.example", 8443, "10.0.0.2", 1},
        {"pbx:443=[::1]:65535", true, "pbx", 443, "::1", 65535},
        {"pbx:443=::1:4000", false, "", 0, "", 0},         // IPv6 needs brackets
        {"pbx:443=[127.0.0.1]:4000", false, "", 0, "", 0}, // brackets only around IPv6
        {"pbx:443=localhost:4000", false, "", 0, "", 0},   // numeric addresses only
        {"pbx:443=127.0.0.1:0", false, "", 0, "", 0},
        {"pbx:443=127.0.0.1:65536", false, "", 0, "", 0},
        {"pbx:443=127.0.0.1:+80", false, "", 0, "", 0},
        {"pbx:443=127.0.0.1:", false, "", 0, "", 0},
        {"pbx:443=127.0.0.1", false, "", 0, "", 0},
        {"pbx:=127.0.0.1:4000", false, "", 0, "", 0},
        {":443=127.0.0.1:4000", false, "", 0, "", 0},
        {"pb x:443=127.0.0.1:4000", false, "", 0, "", 0},
        {"pbx\r\nHost: evil:443=127.0.0.1:4000", false, "", 0, "", 0},
        {"pbx:443=127.0.0.1:4000=x", false, "", 0, "", 0},
        {"", false, "", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto mapping = platform::net::ParseConnectionMapping(c.text);
        ASSERT_EQ(mapping.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(mapping->host, c.host);
        EXPECT_EQ(mapping->port, c.port);
        EXPECT_EQ(mapping->target.address, c.address);
        EXPECT_EQ(mapping->target.port, c.targetPort);
        // Formatting a parsed entry and parsing it again gives the same mapping, so the written
        // form is readable by the parser.
        EXPECT_EQ(platform::net::ParseConnectionMapping(FormatConnectionMapping(*mapping)),
                  mapping);
    }
}

// Entries are comma-separated; a trailing comma, an empty entry or one bad entry makes the whole
// list fail rather than keeping the good ones.
TEST(ConnectionMappingTest, AListIsTakenWholeOrNotAtAll) {
    const auto two =
        platform::net::ParseConnectionMappings("a:443=127.0.0.1:1,b:443=[::1]:2");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->size(), 2u);
    for (const char* text : {"a:443=127.0.0.1:1,", "a:443=127.0.0.1:1,,b:443=127.0.0.1:2",
                             "a:443=127.0.0.1:1,b:443=nowhere:2"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(platform::net::ParseConnectionMappings(text));
    }
}

}  // namespace
