/*
 * Runs unpackBits over a table of short PackBits inputs and checks that it either fills a row of
 * the requested length exactly or reports failure. Each table entry becomes its own named test,
 * and one test body serves them all by comparing the result with the expected row.
 */
#include "platform/codecs/PsdPixels.h"

#include <gtest/gtest.h>

#include <string>

using lustrava::psd::unpackBits;

namespace {

struct PackBitsCase
{
    const char *name;
    // The lengths are given explicitly because the data may hold zero bytes. Escapes stand in a
    // literal of their own, since "\x02abc" would be read as one long hex number.
    std::string packed;
    int rowBytes;
    std::string row; // empty: refused
};

// Holds no state; it only ties the parameter type to the test body and the table.
class UnpackBits : public ::testing::TestWithParam<PackBitsCase>
{
};

TEST_P(UnpackBits, FillsTheRowExactlyOrRefuses)
{
    const PackBitsCase &c = GetParam();
    // Filled with a byte that none of the expected rows contain, so a position left unwritten in a
    // successful call shows up as a difference.
    std::string row(size_t(c.rowBytes), '?');
    const bool ok = unpackBits(reinterpret_cast<const uchar *>(c.packed.data()), qint64(c.packed.size()),
                               reinterpret_cast<uchar *>(row.data()), c.rowBytes);
    EXPECT_EQ(ok, !c.row.empty());
    // After a refusal the contents of the row are not checked, so a caller should not rely on
    // them.
    if (ok) {
        EXPECT_EQ(row, c.row);
    }
}

// A header up to 0x7f copies that many bytes plus one, so 0x02 takes "abc". A header above 0x80
// repeats the next byte 257 minus header times, so 0xfe gives three and 0xfd four, one too many
// for a row of 3. 0x80 does nothing, and a source made only of those must end in refusal. Bytes
// left after a full row are ignored, but a run crossing the end of the row is refused, not cut.
// The names become test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(PackBits, UnpackBits,
                         ::testing::Values(PackBitsCase { "Literal",
                                                          std::string("\x02"
                                                                      "abc",
                                                                      4),
                                                          3, "abc" },
                                           PackBitsCase { "Repeat",
                                                          std::string("\xfe"
                                                                      "z",
                                                                      2),
                                                          3, "zzz" },
                                           PackBitsCase { "NoOpHeaderSkipped",
                                                          std::string("\x80\x00"
                                                                      "a\xff"
                                                                      "b",
                                                                      5),
                                                          3, "abb" },
                                           PackBitsCase { "PaddingAfterTheRowIgnored",
                                                          std::string("\x00"
                                                                      "a\x00",
                                                                      3),
                                                          1, "a" },
                                           PackBitsCase { "LiteralPastTheSource",
                                                          std::string("\x05"
                                                                      "ab",
                                                                      3),
                                                          6, "" },
                                           PackBitsCase { "LiteralPastTheRow",
                                                          std::string("\x03"
                                                                      "abcd",
                                                                      5),
                                                          2, "" },
                                           PackBitsCase { "RepeatPastTheRow",
                                                          std::string("\xfd"
                                                                      "z",
                                                                      2),
                                                          3, "" },
                                           PackBitsCase { "RepeatWithoutItsByte", std::string("\xfe", 1), 3,
                                                          "" },
                                           PackBitsCase { "RowLeftShort",
                                                          std::string("\x00"
                                                                      "a",
                                                                      2),
                                                          2, "" },
                                           PackBitsCase { "OnlyNoOps", std::string(1000, '\x80'), 1, "" }),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
