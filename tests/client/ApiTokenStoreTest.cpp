/*
 * Tests WriteApiToken and ReadApiToken against a private machine root, either the fixture's or one
 * per case. The token is stored as raw REG_BINARY bytes under the telephony key, read back
 * unchanged, and cleared by writing an empty value. ReadApiToken without a path prefers the
 * telephony key and falls back to the older value below the settings key. Values of another type,
 * or a damaged store file, read as no token.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "RegistryTestValues.h"
#include "client/ApiTokenStore.h"
#include "client/RegistryPaths.h"
#include "tests/support/ScopedMachineRoot.h"

namespace korvex {
namespace {

using namespace std::string_literals;
using testing::Bytes;
using testing::PutValue;
using testing::Utf16Bytes;

class ApiTokenStoreTest : public ::testing::Test {
protected:
    // The stored value of AuthToken below `keyPath`, as the registry holds it.
    static void ExpectStored(std::u16string_view keyPath, std::string_view bytes) {
        // Opens the key directly through the platform registry, so the check sees the stored bytes
        // and type without going through ReadApiToken.
        platform::RegistryKey key;
        ASSERT_EQ(platform::RegistryKey::Open(keyPath, key), ERROR_SUCCESS);
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        ASSERT_EQ(key.QueryValue(kApiTokenValueName, &type, &data), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_BINARY);
        EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    }

    vxtest::ScopedMachineRoot root_;
};

TEST_F(ApiTokenStoreTest, WriteStoresTheBytesWithoutNulAndReadGivesThemBack) {
    ASSERT_TRUE(WriteApiToken("hdr.payload.sig"));
    ExpectStored(kTelephonyTokenKeyPath, "hdr.payload.sig");
    EXPECT_EQ(ReadApiToken(kTelephonyTokenKeyPath), "hdr.payload.sig");

    // Every byte comes back as stored, NUL and non-UTF-8 bytes included.
    const std::string odd = "a\0b\xFF\xC3"s;
    ASSERT_TRUE(WriteApiToken(odd));
    EXPECT_EQ(ReadApiToken(kTelephonyTokenKeyPath), odd);
    EXPECT_EQ(ReadApiToken(), odd);
}

TEST_F(ApiTokenStoreTest, WritingAnEmptyTokenClearsIt) {
    ASSERT_TRUE(WriteApiToken("hdr.payload.sig"));
    ASSERT_TRUE(WriteApiToken(""));
    ExpectStored(kTelephonyTokenKeyPath, "");  // a value of zero length remains
    EXPECT_EQ(ReadApiToken(kTelephonyTokenKeyPath), "");
    EXPECT_EQ(ReadApiToken(), "");
}

// Each case gets its own root so that values from an earlier case cannot leak in. An empty
// telephony value counts as absent and lets the older location answer.
TEST_F(ApiTokenStoreTest, TelephonyKeyWinsAndTheOlderLocationIsTheFallback) {
    struct Case {
        const char* name;
        std::optional<std::string> telephony;  // written with WriteApiToken; nullopt: no key
        std::optional<std::string> older;      // REG_BINARY below the settings key
        std::string expected;
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, ""},
        {"only the older location", std::nullopt, "old.token.x", "old.token.x"},
        {"only the telephony key", "new.token.y", std::nullopt, "new.token.y"},
        {"both: the telephony key wins", "new.token.y", "old.token.x", "new.token.y"},
        {"telephony cleared: the older one", "", "old.token.x", "old.token.x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::ScopedMachineRoot freshRoot;
        if (c.telephony) {
            ASSERT_TRUE(WriteApiToken(*c.telephony));
        }
        if (c.older) {
            PutValue(kSettingsKeyPath, kApiTokenValueName, REG_BINARY, Bytes(*c.older));
        }
        EXPECT_EQ(ReadApiToken(), c.expected);
        if (c.older) ExpectStored(kSettingsKeyPath, *c.older);  // never written by WriteApiToken
    }
}

// The cases share one root and each PutValue replaces the previous value. The data is the token
// text in a non-binary type, so only the type makes it read as empty.
TEST_F(ApiTokenStoreTest, OnlyRegBinaryCountsAsAToken) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    const Case cases[] = {
        {"REG_SZ", REG_SZ, Utf16Bytes(u"hdr.payload.sig\0"s)},
        {"REG_MULTI_SZ", REG_MULTI_SZ, Utf16Bytes(u"hdr.payload.sig\0\0"s)},
        {"REG_DWORD", REG_DWORD, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutValue(kTelephonyTokenKeyPath, kApiTokenValueName, c.type, c.data);
        EXPECT_EQ(ReadApiToken(kTelephonyTokenKeyPath), "");
    }
}

TEST_F(ApiTokenStoreTest, AnUnusableStoreFailsTheWriteAndReadsAsNoToken) {
#ifdef _WIN32
    GTEST_SKIP() << "the system's registry has no store file a test could damage";
#endif
    // Overwrites the store file below the test root with plain text so that opening the store
    // fails. The write then reports false and the read yields an empty token.
    std::ofstream(root_.Path() / "registry.sqlite") << "not a database, just text";
    EXPECT_FALSE(WriteApiToken("hdr.payload.sig"));
    EXPECT_EQ(ReadApiToken(), "");
}

}  // namespace
}  // namespace korvex
