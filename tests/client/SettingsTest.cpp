/*
 * Checks the three settings readers against values written into a fresh machine root: which
 * registry types count, where text is cut, the 1024-byte size limit, how user keys are named, and
 * that a missing key or value, or an unreadable store, gives an empty string or zero. The string
 * rules come from one shared table, so ReadSettingString and ReadUserSetting are held to exactly
 * the same cases.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "RegistryTestValues.h"
#include "client/RegistryPaths.h"
#include "client/Settings.h"
#include "tests/support/ScopedMachineRoot.h"

namespace korvex {
namespace {

using namespace std::string_literals;
using testing::Bytes;
using testing::PutValue;
using testing::Utf16Bytes;

// The readers take only value names, so root_ is what gives each test its own store to write into
// and read back from.
class SettingsTest : public ::testing::Test {
protected:
    // Path() is the directory of the store; AnUnusableStoreReadsAsEmpty overwrites the file inside
    // it.
    vxtest::ScopedMachineRoot root_;
};

// One row: the type and raw bytes written, and the string the reader must return; an empty
// expected string also stands for a rejected value.
struct TextCase {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    std::u16string expected;
};

// The type and size rules shared by ReadSettingString and ReadUserSetting.
std::vector<TextCase> TextCases() {
    // 511 characters plus NUL are 512 UTF-16 units, or 1024 bytes, the largest size accepted; 512
    // characters need no NUL to reach 1024 bytes, and 512 with a NUL make 1026 bytes, which is
    // rejected.
    const std::u16string chars511(511, u'x');
    const std::u16string chars512(512, u'y');
    // The limit applies to the stored byte count, not to the text before the NUL: the early-NUL
    // row holds 603 units, or 1206 bytes, and reads empty although its text is only "ab". The
    // odd-byte row {a, 0, b} shows that a trailing half unit is dropped.
    return {
        {"REG_SZ", REG_SZ, Utf16Bytes(u"pbx.example.com\0"s), u"pbx.example.com"},
        {"REG_SZ without its NUL", REG_SZ, Utf16Bytes(u"pbx"), u"pbx"},
        {"REG_SZ cut at the first NUL", REG_SZ, Utf16Bytes(u"abc\0def\0"s), u"abc"},
        {"REG_SZ with an odd last byte", REG_SZ, {'a', 0, 'b'}, u"a"},
        {"REG_SZ of zero bytes", REG_SZ, {}, u""},
        {"REG_SZ of non-Latin text", REG_SZ, Utf16Bytes(u"\u0416\u00E4\0"s), u"\u0416\u00E4"},
        {"REG_MULTI_SZ gives its first string", REG_MULTI_SZ, Utf16Bytes(u"first\0second\0\0"s),
         u"first"},
        {"REG_EXPAND_SZ counts as absent", REG_EXPAND_SZ, Utf16Bytes(u"%HOST%\0"s), u""},
        {"REG_BINARY counts as absent", REG_BINARY, Utf16Bytes(u"pbx\0"s), u""},
        {"REG_DWORD counts as absent", REG_DWORD, {1, 0, 0, 0}, u""},
        {"511 characters and NUL: exactly 1024 bytes", REG_SZ, Utf16Bytes(chars511 + u'\0'),
         chars511},
        {"512 characters without NUL: exactly 1024 bytes", REG_SZ, Utf16Bytes(chars512), chars512},
        {"512 characters and NUL: 1026 bytes, too long", REG_SZ, Utf16Bytes(chars512 + u'\0'), u""},
        {"600 characters: too long", REG_SZ, Utf16Bytes(std::u16string(600, u'z') + u'\0'), u""},
        {"too long even when the NUL comes early", REG_SZ,
         Utf16Bytes(u"ab\0"s + std::u16string(600, u'z')), u""},
    };
}

// Every row overwrites the same value, so each read sees only that row's type and bytes.
TEST_F(SettingsTest, ReadSettingStringAcceptsTypesAndSizesByTheRules) {
    for (const TextCase& c : TextCases()) {
        SCOPED_TRACE(c.name);
        // PutValue uses ASSERT inside a void helper, so a failed write leaves only the helper and
        // the EXPECT below still runs.
        PutValue(kSettingsKeyPath, u"Server", c.type, c.data);
        EXPECT_EQ(ReadSettingString(u"Server"), c.expected);
    }
}

TEST_F(SettingsTest, ReadUserSettingAppliesTheSameRulesBelowTheUserKey) {
    for (const TextCase& c : TextCases()) {
        SCOPED_TRACE(c.name);
        // The user key is the provider name, then "User" followed by the index; User3 matches the
        // index 3 passed below.
        PutValue(u"Software\\korvexTapi\\korvexTessivarTAPI\\User3", u"Extension", c.type, c.data);
        EXPECT_EQ(ReadUserSetting(u"korvexTessivarTAPI", 3, u"Extension"), c.expected);
    }
}

TEST_F(SettingsTest, ReadSettingDwordNeedsExactlyFourBytesOfRegDword) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        DWORD expected;
    };
    // Only REG_DWORD of exactly four bytes counts, and it is read little-endian: 78 56 34 12 gives
    // 0x12345678. Any other size, REG_QWORD, REG_BINARY or digits stored as text all read as 0,
    // the same as an absent value.
    const Case cases[] = {
        {"REG_DWORD", REG_DWORD, {3, 0, 0, 0}, 3},
        {"REG_DWORD is little-endian", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {"REG_DWORD of all ones", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
        {"REG_DWORD of 8 bytes", REG_DWORD, {3, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"REG_DWORD of 2 bytes", REG_DWORD, {3, 0}, 0},
        {"REG_DWORD of 0 bytes", REG_DWORD, {}, 0},
        {"REG_QWORD", REG_QWORD, {3, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"REG_BINARY of 4 bytes", REG_BINARY, {3, 0, 0, 0}, 0},
        {"REG_SZ holding digits", REG_SZ, Utf16Bytes(u"3\0"s), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutValue(kSettingsKeyPath, u"UserCount", c.type, c.data);
        EXPECT_EQ(ReadSettingDword(u"UserCount"), c.expected);
    }
}

// The steps go from an empty store, to a settings key holding another value, to a provider key
// that has only User1.
TEST_F(SettingsTest, MissingKeysAndValuesReadAsEmptyOrZero) {
    EXPECT_EQ(ReadSettingString(u"Server"), u"");
    EXPECT_EQ(ReadSettingDword(u"UserCount"), 0u);
    EXPECT_EQ(ReadUserSetting(u"korvexTessivarTAPI", 0, u"UserName"), u"");

    PutValue(kSettingsKeyPath, u"Other", REG_SZ, Utf16Bytes(u"x\0"s));
    EXPECT_EQ(ReadSettingString(u"Server"), u"");
    EXPECT_EQ(ReadSettingDword(u"UserCount"), 0u);
    EXPECT_EQ(ReadUserSetting(u"korvexTessivarTAPI", 0, u"UserName"), u"");  // no provider key

    PutValue(u"Software\\korvexTapi\\korvexTessivarTAPI\\User1", u"UserName", REG_SZ,
             Utf16Bytes(u"bob\0"s));
    EXPECT_EQ(ReadUserSetting(u"korvexTessivarTAPI", 0, u"UserName"), u"");     // no User0 key
    EXPECT_EQ(ReadUserSetting(u"korvexTessivarTAPI", 1, u"DisplayName"), u"");  // no value
    EXPECT_EQ(ReadUserSetting(u"korvexTessivarTAPI", 1, u"UserName"), u"bob");
}

// 4294967295 is 0xFFFFFFFF written without sign or padding, so the index is formatted as an
// unsigned 32-bit decimal.
TEST_F(SettingsTest, UserKeyNamesCarryTheIndexInUnsignedDecimal) {
    PutValue(u"Software\\korvexTapi\\korvexTessivarTAPI\\User0", u"UserName", REG_SZ,
             Utf16Bytes(u"alice\0"s));
    PutValue(u"Software\\korvexTapi\\korvexTessivarTAPI\\User4294967295", u"UserName", REG_SZ,
             Utf16Bytes(u"last\0"s));
    EXPECT_EQ(ReadUserSetting(u"korvexTessivarTAPI", 0, u"UserName"), u"alice");
    EXPECT_EQ(ReadUserSetting(u"korvexTessivarTAPI", 0xFFFFFFFF, u"UserName"), u"last");
    // Key and value names compare without regard to case, as on Windows.
    EXPECT_EQ(ReadUserSetting(u"KORVEXTESSIVARTAPI", 0, u"username"), u"alice");
}

TEST_F(SettingsTest, AnUnusableStoreReadsAsEmpty) {
    // A registry file that is not a database: every reader gives its empty result.
#ifdef _WIN32
    GTEST_SKIP() << "the system's registry has no store file a test could damage";
#endif
    // Replacing the store file with plain text makes every open fail; each reader must then give
    // the same result it gives for a missing value.
    std::ofstream(root_.Path() / "registry.sqlite") << "not a database, just text";
    EXPECT_EQ(ReadSettingString(u"Server"), u"");
    EXPECT_EQ(ReadSettingDword(u"UserCount"), 0u);
    EXPECT_EQ(ReadUserSetting(u"korvexTessivarTAPI", 0, u"UserName"), u"");
}

}  // namespace
}  // namespace korvex
