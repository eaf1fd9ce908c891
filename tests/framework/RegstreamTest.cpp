// The registry stream: chunks of at most 1024 bytes under the device's key with their Count,
// the whole-stream operations, and what it does with stored data that is damaged or hostile.
#include "framework/TRegstream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "framework/ProviderProfile.h"
#include "platform/Registry.h"
#include "tests/support/ScopedMachineRoot.h"

namespace vxtest {
namespace {

constexpr DWORD kProviderId = 7;
constexpr std::u16string_view kProvider = u"TestProvider";

std::vector<BYTE> Pattern(std::size_t size) {
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 7 + i / 256);
    return bytes;
}

class RegstreamTest : public ::testing::Test {
protected:
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void, and this one returns the key.
    platform::RegistryKey DeviceKey() {
        platform::RegistryKey key;
        EXPECT_EQ(platform::RegistryKey::Create(tsplib::ProfileKeyPath(kProvider, kProviderId),
                                                key),
                  ERROR_SUCCESS);
        return key;
    }
    // The chunk sizes stored, in order, and the Count beside them.
    std::vector<std::size_t> ChunkSizes() {
        platform::RegistryKey key = DeviceKey();
        std::vector<std::size_t> sizes;
        // Reads chunk values by index from zero until the first one that cannot be read, so the
        // result reflects what is actually stored, independent of Count.
        for (DWORD i = 0;; ++i) {
            std::vector<BYTE> data;
            if (key.GetBinary(tsplib::ChunkValueName(i), data) != ERROR_SUCCESS) break;
            sizes.push_back(data.size());
        }
        return sizes;
    }
    DWORD StoredCount() {
        // A missing Count yields the 0xDEAD sentinel, which none of the expected counts equal, so
        // an absent Count fails the comparison instead of passing as zero.
        return tsplib::ReadProfileValue(kProvider, kProviderId, u"Count").value_or(0xDEAD);
    }
    // Load comes before the write, as in every writer here; Flush then stores the bytes as chunks
    // plus Count.
    void Store(const std::vector<BYTE>& bytes) {
        tsplib::TRegstream stream(kProviderId, std::u16string(kProvider));
        ASSERT_TRUE(stream.Load());
        stream.WriteBytes(bytes.data(), bytes.size());
        ASSERT_TRUE(stream.Flush());
    }
    std::vector<BYTE> LoadAll() {
        tsplib::TRegstream stream(kProviderId, std::u16string(kProvider));
        EXPECT_TRUE(stream.Load());
        // Sizes the buffer from the unread byte count after Load, treating an empty optional as
        // zero bytes.
        std::vector<BYTE> bytes(static_cast<std::size_t>(stream.Remaining().value_or(0)));
        stream.ReadBytes(bytes.data(), bytes.size());
        return bytes;
    }

    ScopedMachineRoot root_;
};

TEST_F(RegstreamTest, AStreamIsStoredInChunksOfAtMost1024Bytes) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> chunks;
    };
    // A stream of exactly 1024 bytes stays one chunk with no empty trailing chunk, and 2049 bytes
    // spill a single byte into a third chunk.
    const Case cases[] = {
        {10, {10}},
        {1024, {1024}},
        {2048, {1024, 1024}},
        {2049, {1024, 1024, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        platform::RegistryKey root;
        ASSERT_EQ(platform::RegistryKey::OpenLocalMachine(root), ERROR_SUCCESS);
        (void)root.DeleteTree(tsplib::ProfileKeyPath(kProvider, kProviderId));
        const std::vector<BYTE> bytes = Pattern(c.size);
        Store(bytes);
        EXPECT_EQ(ChunkSizes(), c.chunks);
        EXPECT_EQ(StoredCount(), c.chunks.size());
        EXPECT_EQ(LoadAll(), bytes);
        tsplib::TRegstream stream(kProviderId, std::u16string(kProvider));
        // Called without Load, and counts whole chunks rather than bytes: for 2049 bytes it
        // expects 3 * 1024 = 3072, not 2049.
        EXPECT_EQ(stream.GetStoredSize(), c.chunks.size() * 1024);
        std::vector<BYTE> all;
        EXPECT_TRUE(stream.ReadAll(all));
        EXPECT_EQ(all, bytes);
    }
}

TEST_F(RegstreamTest, ReadsStopAtTheStoredBytesInsteadOfReturningZeros) {
    Store(Pattern(10));
    tsplib::TRegstream stream(kProviderId, std::u16string(kProvider));
    ASSERT_TRUE(stream.Load());
    std::vector<BYTE> bytes(10);
    stream.ReadBytes(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, Pattern(10));
    BYTE more = 0;
    // Past the last stored byte, Read reports failure and ReadDword throws schema_error, instead
    // of producing zero bytes.
    EXPECT_FALSE(stream.Read(&more, 1));
    EXPECT_THROW(stream.ReadDword(), schema_error);
}

TEST_F(RegstreamTest, WritingAfterLoadReplacesTheStoredStream) {
    Store(Pattern(3000));
    tsplib::TRegstream stream(kProviderId, std::u16string(kProvider));
    ASSERT_TRUE(stream.Load());
    // The stream previously held three chunks (3000 bytes); writing four bytes after Load leaves
    // Count at 1, with the dword stored low byte first as {42, 0, 0, 0}.
    stream << std::uint32_t{42};
    ASSERT_TRUE(stream.Flush());
    EXPECT_EQ(StoredCount(), 1u);
    EXPECT_EQ(LoadAll(), std::vector<BYTE>({42, 0, 0, 0}));
}

TEST_F(RegstreamTest, NothingStoredLoadsAnEmptyStreamWhoseFirstReadFails) {
    tsplib::TRegstream stream(kProviderId, std::u16string(kProvider));
    EXPECT_TRUE(stream.Load());
    EXPECT_THROW(stream.ReadDword(), schema_error);
    EXPECT_EQ(stream.GetStoredSize(), 0u);
    // Starts non-empty to show that a failed ReadAll clears the output.
    std::vector<BYTE> all{1};
    EXPECT_FALSE(stream.ReadAll(all));
    EXPECT_TRUE(all.empty());
}

TEST_F(RegstreamTest, DamagedOrHostileStoredDataLoadsNothingAndCanBeReplaced) {
    struct Case {
        const char* name;
        DWORD count;
        std::vector<std::size_t> chunks;  // sizes of Data0, Data1, ...
    };
    // Covers a Count above kMaxChunks, including the all-ones value, a Count of 3 with only two
    // chunks present, and a chunk longer than 1024 bytes.
    const Case cases[] = {
        {"Count of 4 billion chunks", 0xFFFFFFFFu, {1024}},
        {"Count one above the bound", tsplib::TRegstream::kMaxChunks + 1, {1024}},
        {"a chunk missing", 3, {1024, 1024}},
        {"a chunk longer than 1024 bytes", 2, {1024, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::RegistryKey root;
        ASSERT_EQ(platform::RegistryKey::OpenLocalMachine(root), ERROR_SUCCESS);
        (void)root.DeleteTree(tsplib::ProfileKeyPath(kProvider, kProviderId));
        platform::RegistryKey key = DeviceKey();
        ASSERT_EQ(key.SetDword(u"Count", c.count), ERROR_SUCCESS);
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            ASSERT_EQ(key.SetBinary(tsplib::ChunkValueName(static_cast<DWORD>(i)),
                                    Pattern(c.chunks[i])),
                      ERROR_SUCCESS);
        }
        tsplib::TRegstream stream(kProviderId, std::u16string(kProvider));
        EXPECT_TRUE(stream.Load());
        // Load still succeeds, but none of the damaged bytes become readable.
        EXPECT_EQ(stream.Remaining(), 0u) << "not a part of the data";
        EXPECT_THROW(stream.ReadDword(), schema_error);
        std::vector<BYTE> all{1};
        EXPECT_FALSE(stream.ReadAll(all));
        EXPECT_TRUE(all.empty());
        // A writer still replaces it.
        stream << std::uint32_t{9};
        EXPECT_TRUE(stream.Flush());
        tsplib::TRegstream again(kProviderId, std::u16string(kProvider));
        ASSERT_TRUE(again.Load());
        EXPECT_EQ(again.ReadDword(), 9u);
    }
}

TEST_F(RegstreamTest, AFailedWriteIsReportedAndLeavesNoCountThatPromisesData) {
    // Beyond the bound: the write itself is refused.
    {
        tsplib::TRegstream stream(kProviderId, std::u16string(kProvider));
        ASSERT_TRUE(stream.Load());
        // Filling the stream to exactly kMaxStreamBytes is accepted; the one further byte from the
        // bool is what throws.
        const std::vector<BYTE> bound(tsplib::TRegstream::kMaxStreamBytes);
        stream.WriteBytes(bound.data(), bound.size());
        EXPECT_THROW(stream << true, schema_error);
    }
    // A key the registry refuses (a name beyond 255 characters): Flush says so.
    const std::u16string tooLong(300, u'p');
    // Load succeeds even for this name; the refusal only surfaces when Flush and WriteAll touch
    // the registry.
    tsplib::TRegstream stream(kProviderId, tooLong);
    ASSERT_TRUE(stream.Load());
    stream << std::uint32_t{1};
    EXPECT_FALSE(stream.Flush());
    EXPECT_FALSE(stream.WriteAll(Pattern(10)));
}

TEST_F(RegstreamTest, JoiningChunksKeepsEveryByteInOrderAndStopsAtAFailedOne) {
    // Fills each chunk with its own index, makes chunk 1 only 3 bytes long, and fails only for
    // chunk 5.
    const auto chunkOf = [](DWORD chunk, std::vector<BYTE>& bytes) {
        bytes.assign(chunk == 1 ? 3 : 1024, static_cast<BYTE>(chunk));
        return chunk != 5;
    };
    const std::optional<std::vector<BYTE>> joined = tsplib::JoinChunks(3, chunkOf);
    ASSERT_TRUE(joined);
    // Joining chunks 0 to 2 gives 1024 + 3 + 1024 bytes; offset 1024 is the first byte of chunk 1
    // (value 1), and offset 1027 is the first byte of chunk 2 (value 2).
    ASSERT_EQ(joined->size(), 1024u + 3 + 1024);
    EXPECT_EQ((*joined)[1024], 1);
    EXPECT_EQ((*joined)[1027], 2);
    // Six chunks reach the failing chunk 5, so nothing is returned; a count above kMaxChunks is
    // refused as well.
    EXPECT_FALSE(tsplib::JoinChunks(6, chunkOf));
    EXPECT_FALSE(tsplib::JoinChunks(tsplib::TRegstream::kMaxChunks + 1, chunkOf));
}

}  // namespace
}  // namespace vxtest
