/*
 * Checks win::Sha1 against known digests, feeding each input whole and then in pieces, and checks
 * that a finished object accepts nothing further.
 */
#include "win/Sha1.h"

#include <gtest/gtest.h>
#include <string>

namespace {
std::string hex(const std::array<std::uint8_t, 20>& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : digest) {
        // High half first, so the byte 0xda becomes "da" and 20 bytes give 40 characters.
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}
} // namespace

TEST(Sha1, KnownDigestsWholeAndInPieces)
{
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        win::Sha1 whole;
        ASSERT_TRUE(whole.update(c.input.data(), c.input.size()));
        const auto digest = whole.finish();
        // Stops the test here, since the next line dereferences the result.
        ASSERT_TRUE(digest);
        EXPECT_EQ(hex(*digest), c.digest) << c.input.size() << " bytes at once";

        // The download is hashed chunk by chunk: an odd piece size crosses every block edge.
        win::Sha1 pieces;
        // The empty input skips this loop, so finish() runs with no update() before it. The
        // million bytes make 1287 full pieces and a last one of 1 byte.
        for (size_t at = 0; at < c.input.size(); at += 777)
            ASSERT_TRUE(pieces.update(c.input.data() + at, std::min<size_t>(777, c.input.size() - at)));
        EXPECT_EQ(hex(*pieces.finish()), c.digest) << c.input.size() << " bytes in pieces";
    }
}

TEST(Sha1, ASpentDigestRefusesMoreInput)
{
    win::Sha1 sha1;
    // Finishing with no input succeeds and spends the object, so both calls below must fail.
    ASSERT_TRUE(sha1.finish());
    EXPECT_FALSE(sha1.update("x", 1));
    EXPECT_FALSE(sha1.finish());
}
