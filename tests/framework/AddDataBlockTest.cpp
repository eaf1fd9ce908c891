/*
 * Tests AddDataBlock, which appends a block to the variable part of a TAPI-style structure whose
 * header holds dwTotalSize, dwNeededSize and dwUsedSize. Each call pads the used size up to a
 * multiple of four and adds the padded block to dwNeededSize. It copies the bytes and sets the
 * caller's offset and size fields only when the block ends within dwTotalSize. A second call that
 * passes the same offset and size pair extends that field instead of starting a new one. The
 * Buffer helper holds exactly dwTotalSize bytes filled with 0xEE, so any stray write shows up
 * under AddressSanitizer or in a byte comparison.
 */
#include "framework/AddDataBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tapi/TapiResults.h"
#include "tapi/TapiStructs.h"

namespace {

// A variable structure whose memory is exactly dwTotalSize bytes, so that AddressSanitizer
// reports any write past it.
struct Buffer {
    // Needed and used sizes both start at usedSize, as a provider finds them before adding
    // variable data; the offset and size fields start empty.
    explicit Buffer(DWORD totalSize, DWORD usedSize) : bytes(totalSize, 0xEE) {
        VariableStructHeader header{totalSize, usedSize, usedSize};
        std::memcpy(bytes.data(), &header, sizeof header);
        offset = size = 0;
    }
    // Reads the header back by copying, since the byte vector holds no header object to point at.
    VariableStructHeader Header() const {
        VariableStructHeader header;
        std::memcpy(&header, bytes.data(), sizeof header);
        return header;
    }
    std::vector<BYTE> bytes;
    DWORD offset;
    DWORD size;
};

// A fixed part of only the 12-byte header, so the variable part may start straight after it.
constexpr std::size_t kSmallFixedPart = 12;

TEST(AddDataBlock, PadsToFourAndRefusesWhatDoesNotFit) {
    struct Case {
        const char* name;
        DWORD totalSize;
        DWORD usedSize;
        DWORD dataSize;
        bool fits;
        DWORD expectedOffset;
        DWORD expectedUsed;
        DWORD neededGrowth;
    };
    // First row traced: used 30 pads to 32, and the 5 bytes end at 37, so used and needed both
    // become 37, which is 30 plus 7. With dwTotalSize 36 the same 37 bytes do not fit, so needed
    // still grows by 7 while the offset stays 0 and used stays 30.
    const Case cases[] = {
        {"padded from 30 to 32", 64, 30, 5, true, 32, 37, 7},
        {"exactly fits", 37, 30, 5, true, 32, 37, 7},
        {"one byte short", 36, 30, 5, false, 0, 30, 7},
        {"already aligned", 64, 32, 4, true, 32, 36, 4},
    };
    const BYTE data[] = {1, 2, 3, 4, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buffer(c.totalSize, c.usedSize);
        const bool added = AddDataBlock(buffer.bytes.data(), kSmallFixedPart, buffer.offset,
                                        buffer.size, std::span(data, c.dataSize))
                               .added;
        EXPECT_EQ(added, c.fits);
        EXPECT_EQ(buffer.offset, c.expectedOffset);
        EXPECT_EQ(buffer.size, c.fits ? c.dataSize : 0u);
        EXPECT_EQ(buffer.Header().dwUsedSize, c.expectedUsed);
        // The needed size grows by padding plus data whether or not the block was copied.
        EXPECT_EQ(buffer.Header().dwNeededSize, c.usedSize + c.neededGrowth);
        if (c.fits) {
            EXPECT_EQ(std::memcmp(buffer.bytes.data() + c.expectedOffset, data, c.dataSize), 0);
        }
    }
}

TEST(AddDataBlock, EmptyDataChangesNothing) {
    Buffer buffer(64, 30);
    // An empty span gives a false result and leaves both sizes as they were.
    EXPECT_FALSE(AddDataBlock(buffer.bytes.data(), kSmallFixedPart, buffer.offset, buffer.size,
                              std::span<const BYTE>()));
    EXPECT_EQ(buffer.Header().dwNeededSize, 30u);
    EXPECT_EQ(buffer.Header().dwUsedSize, 30u);
}

TEST(AddDataBlock, SecondBlockConcatenatesUnderTheFirstOffset) {
    Buffer buffer(64, 16);
    const BYTE first[] = {1, 2, 3, 4};
    const BYTE second[] = {5, 6, 7, 8};
    // Used 16 is already aligned, so the first block lands at 16 and used becomes 20. The second
    // call gets the same offset and size, so its bytes go at 20 right after the first block and
    // the field grows to offset 16, size 8.
    ASSERT_TRUE(AddDataBlock(buffer.bytes.data(), kSmallFixedPart, buffer.offset, buffer.size,
                             first));
    ASSERT_TRUE(AddDataBlock(buffer.bytes.data(), kSmallFixedPart, buffer.offset, buffer.size,
                             second));
    EXPECT_EQ(buffer.offset, 16u);
    EXPECT_EQ(buffer.size, 8u);
    EXPECT_EQ(buffer.bytes[20], 5);
}

// The needed size is the size of the full answer, whichever blocks fit: asked again with it,
// the provider fits everything.
TEST(AddDataBlock, TheNeededSizeIsTheFullAnswersWhateverWasLeftOut) {
    const BYTE odd[] = {1, 2, 3, 4, 5};
    const BYTE word[] = {6, 7, 8, 9};
    struct Case {
        const char* name;
        DWORD totalSize;
    };
    const Case cases[] = {{"neither fits", 12}, {"the first fits", 17}, {"both fit", 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buffer(c.totalSize, kSmallFixedPart);
        DWORD secondOffset = 0;
        DWORD secondSize = 0;
        // Total 17 holds the 12-byte header plus the 5 odd bytes exactly, so the second block is
        // refused. The second block has its own offset and size pair, so it is padded and placed
        // as a separate field.
        AddDataBlock(buffer.bytes.data(), kSmallFixedPart, buffer.offset, buffer.size, odd);
        AddDataBlock(buffer.bytes.data(), kSmallFixedPart, secondOffset, secondSize, word);
        // 12 fixed, 5 bytes, 3 of padding, 4 bytes.
        EXPECT_EQ(buffer.Header().dwNeededSize, 24u);
    }
}

TEST(AddDataBlock, NeverWritesIntoTheFixedPartOrPastTheTotalSize) {
    // A used size below the fixed part (a careless caller) still writes after the fixed part.
    std::vector<BYTE> memory(sizeof(VARSTRING) + 8, 0);
    auto* text = reinterpret_cast<VARSTRING*>(memory.data());
    text->dwTotalSize = static_cast<DWORD>(memory.size());
    text->dwUsedSize = 4;
    const BYTE data[] = {9, 9, 9, 9};
    // This overload takes the structure itself and places the block at sizeof(VARSTRING), past the
    // fixed part, although dwUsedSize said 4.
    ASSERT_TRUE(AddDataBlock(*text, text->dwStringOffset, text->dwStringSize, data));
    EXPECT_EQ(text->dwStringOffset, sizeof(VARSTRING));

    // Sizes near 2^32 would wrap in 32-bit arithmetic and "fit"; they must not.
    Buffer huge(64, 0xFFFFFFFEu);  // padded to 2^32, which 32 bits would wrap to 0
    // A 64-byte buffer cannot hold anything past 0xFFFFFFFE, so a refusal here shows the
    // arithmetic did not wrap.
    EXPECT_FALSE(AddDataBlock(huge.bytes.data(), kSmallFixedPart, huge.offset, huge.size, data));
    EXPECT_EQ(huge.Header().dwNeededSize, 0xFFFFFFFFu) << "the needed size saturates";
    EXPECT_EQ(huge.offset, 0u);
}

TEST(AddDataBlock, RefusesAStructureSmallerThanItsFixedPartWithoutTouchingIt) {
    struct Case {
        const char* name;
        DWORD totalSize;
        std::size_t fixedSize;
    };
    const Case cases[] = {
        {"below the 12-byte header", 4, kSmallFixedPart},
        {"header only, fixed part larger", 12, sizeof(VARSTRING)},
        {"one byte short of the fixed part", sizeof(VARSTRING) - 1, sizeof(VARSTRING)},
    };
    const BYTE data[] = {1, 2, 3, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly dwTotalSize bytes: AddressSanitizer reports any access past them.
        std::vector<BYTE> memory(c.totalSize, 0xEE);
        // Only dwTotalSize is set; in the first case those 4 bytes are the whole allocation.
        std::memcpy(memory.data(), &c.totalSize, sizeof c.totalSize);
        const std::vector<BYTE> before = memory;
        DWORD offset = 0;
        DWORD size = 0;
        const DataBlockResult result =
            AddDataBlock(memory.data(), c.fixedSize, offset, size, data);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, LINEERR_STRUCTURETOOSMALL);
        // A refusal writes nothing, not even dwNeededSize, so the bytes match the copy taken
        // before the call.
        EXPECT_EQ(memory, before);
        EXPECT_EQ(offset, 0u);
        EXPECT_EQ(size, 0u);
    }
}

TEST(AddDataBlock, TextGoesInWithItsTerminatingNul) {
    Buffer buffer(64, 12);
    ASSERT_TRUE(AddDataBlock(buffer.bytes.data(), kSmallFixedPart, buffer.offset, buffer.size,
                             std::u16string_view(u"ab")));
    // Two UTF-16 units plus the terminating NUL make 6 bytes.
    EXPECT_EQ(buffer.size, 6u);
    char16_t copied[3];
    std::memcpy(copied, buffer.bytes.data() + buffer.offset, sizeof copied);
    EXPECT_EQ(std::u16string_view(copied, 3), std::u16string_view(u"ab\0", 3));
}

}  // namespace
