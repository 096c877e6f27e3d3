/*
 * Tests Base64Encode and Base64Decode. It checks the RFC 4648 vectors in both directions, round
 * trips of every byte value, decoding of unpadded text by its length, and rejection of malformed
 * text. Rejection is signalled by an empty optional.
 */
#include "framework/Base64.h"

#include <gtest/gtest.h>

#include <numeric>

namespace brelvo {
namespace {

std::string AsText(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(Base64, Rfc4648TestVectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64Encode(std::string_view(plain)), encoded);
        const auto decoded = Base64Decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(AsText(*decoded), plain);
    }
}

TEST(Base64, EveryByteValueRoundTrips)
{
    // 769 bytes counting up through every byte value; the lengths 254, 255, 256 and 769 leave
    // remainders 2, 0, 1 and 1 modulo 3, covering one pad character, none and two.
    std::vector<std::uint8_t> bytes(256 * 3 + 1);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    for (std::size_t n : {std::size_t{254}, std::size_t{255}, std::size_t{256}, bytes.size()}) {
        const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(n));
        EXPECT_EQ(Base64Decode(Base64Encode(part)), part) << n;
    }
    // 0xFB 0xFF splits into the six-bit groups 62, 63 and 60 (with two zero bits appended), which
    // encode as '+', '/' and '8', followed by one '='.
    EXPECT_EQ(Base64Encode(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=") << "the last two alphabet characters";
}

TEST(Base64, DecodesUnpaddedTextByItsLength)
{
    // Two characters carry one byte and three carry two, so padding is not needed to know the
    // length.
    EXPECT_EQ(AsText(*Base64Decode("Zg")), "f");
    EXPECT_EQ(AsText(*Base64Decode("Zm8")), "fo");
    EXPECT_EQ(AsText(*Base64Decode("eyJ4IjoxfQ")), "{\"x\":1}");
}

TEST(Base64, RejectsWhatNoEncoderWrites)
{
    // Covers a character outside the alphabet, one or five characters (a leftover single character
    // cannot hold a byte), data or padding after padding, too much padding, leading padding, and
    // whitespace.
    for (const char* bad : {"Zm9v!", "Z", "Zm9vY", "Zg=a", "Z===", "=Zg=", "Zm 9v", "Zg==Zg==", "Zm9v\n"})
        EXPECT_FALSE(Base64Decode(bad).has_value()) << '"' << bad << '"';
}

} // namespace
} // namespace brelvo
