/*
 * Tests ByteChunk, a growable byte buffer. Its Put calls append and return the new size. GetInt32
 * reads at a position and returns the position after the four bytes, or -1 when they do not fit.
 * Resize and Clear set the size.
 */
#include "framework/ByteChunk.h"

#include <gtest/gtest.h>

namespace brelvo {
namespace {

TEST(ByteChunk, Int32IsLittleEndianAndReadBackAtItsPosition)
{
    ByteChunk chunk;
    EXPECT_EQ(chunk.PutBytes("ab", 2), 2);
    EXPECT_EQ(chunk.PutInt32(0x01020304), 6);
    EXPECT_EQ(chunk.PutInt32(-2), 10);
    // 0x01020304 is written low byte first as 4 3 2 1, and -2 in two's complement as FE FF FF FF.
    const std::uint8_t expected[] = {'a', 'b', 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(chunk.Size(), 10);
    EXPECT_TRUE(std::equal(expected, expected + 10, chunk.Data()));

    std::int32_t v = 0;
    EXPECT_EQ(chunk.GetInt32(v, 2), 6);
    EXPECT_EQ(v, 0x01020304);
    EXPECT_EQ(chunk.GetInt32(v, 6), 10);
    EXPECT_EQ(v, -2);
}

TEST(ByteChunk, ReadOutsideTheBytesGivesMinusOne)
{
    ByteChunk chunk;
    chunk.PutBytes("abcde", 5);
    std::int32_t v = 99;
    // In a five-byte chunk, a negative position, positions 2 and 5, and a far position all leave
    // fewer than four bytes; position 1 is the last that fits and returns 5.
    for (int pos : {-1, 2, 5, 1 << 30})
        EXPECT_EQ(chunk.GetInt32(v, pos), -1) << pos;
    EXPECT_EQ(v, 99) << "a refused read leaves the value alone";
    EXPECT_EQ(chunk.GetInt32(v, 1), 5);
}

TEST(ByteChunk, ResizeAndClear)
{
    ByteChunk chunk;
    chunk.Resize(8);
    EXPECT_EQ(chunk.Size(), 8);
    // A negative size leaves the chunk empty.
    chunk.Resize(-3);
    EXPECT_EQ(chunk.Size(), 0);
    chunk.PutBytes("x", 1);
    // A null pointer with length 0 appends nothing.
    chunk.PutBytes(nullptr, 0);
    EXPECT_EQ(chunk.Size(), 1);
    chunk.Clear();
    EXPECT_EQ(chunk.Size(), 0);
}

} // namespace
} // namespace brelvo
