#include "platform/PngRowFilter.h"
#include "platform/Kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace lustrava;
using PngRows::rowPadding;

namespace {

using Bytes = std::vector<uint8_t>;

// Unpremultiplying as the format's definition reads: the nearest straight value, saturating.
uint8_t straightReference(int component, int alpha)
{
    // Adding alpha / 2 rounds to nearest: component 100 under alpha 200 gives (25500 + 100) / 200
    // = 128. A component above its alpha, such as 200 under 100, works out at 510 and is held at
    // 255. Alpha 0 is answered first because it would divide by zero.
    return alpha == 0 ? 0 : uint8_t(std::min(255, (component * 255 + alpha / 2) / alpha));
}

// Every form of the kernels this processor runs, plain first.
class PngRowFilter : public ::testing::TestWithParam<Kernels>
{
protected:
    ScopedKernelsForTesting m_kernels { GetParam() };
};

INSTANTIATE_TEST_SUITE_P(Kernels, PngRowFilter, ::testing::ValuesIn(runnableKernels()),
                         [](const ::testing::TestParamInfo<Kernels> &info) {
                             return std::string(kernelsName(info.param));
                         });

TEST_P(PngRowFilter, UnpremultipliesEveryComponentAndAlphaExactly)
{
    // Every (component, alpha) pair, in rows of many widths so that each sits in every lane of the
    // vector code and beside opaque and transparent pixels.
    std::vector<uint32_t> pairs;
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            pairs.push_back(uint32_t(a) << 8 | uint32_t(c));
    std::mt19937 rng(5);
    std::shuffle(pairs.begin(), pairs.end(), rng);
    for (int width : { 1, 3, 7, 8, 9, 31, 64, 257, 4099 }) {
        SCOPED_TRACE(width);
        // The last stretch wraps round to the first pairs: at width 3 it starts at 65535 and takes
        // pairs 65535, 0 and 1. The 0xcd filling makes an output byte that was left unwritten
        // stand out from a zero.
        for (size_t at = 0; at < pairs.size(); at += size_t(width)) {
            Bytes src(size_t(width) * 4), out(size_t(width) * 4, 0xcd);
            for (int x = 0; x < width; ++x) {
                const uint32_t pair = pairs[(at + size_t(x)) % pairs.size()];
                const int kind = int(rng() % 4);
                const uint8_t a = kind == 0 ? 255 : kind == 1 ? 0 : uint8_t(pair >> 8);
                src[size_t(x) * 4 + 0] = uint8_t(pair);
                // This component stays within 0 to alpha, as premultiplied colour should, and a +
                // 1 keeps the modulus above zero. The next one may exceed alpha, which reaches the
                // saturating case.
                src[size_t(x) * 4 + 1] = uint8_t(rng() % (a + 1));
                src[size_t(x) * 4 + 2] = uint8_t(rng());
                src[size_t(x) * 4 + 3] = a;
            }
            PngRows::straightRow(src.data(), width, true, out.data());
            for (int x = 0; x < width; ++x) {
                const uint8_t *s = &src[size_t(x) * 4], *o = &out[size_t(x) * 4];
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(o[k], straightReference(s[k], s[3]))
                        << "x " << x << " component " << int(s[k]) << " alpha " << int(s[3]);
                ASSERT_EQ(o[3], s[3]);
            }
        }
    }
    // Straight rows are copied as they are.
    Bytes src(40), out(40);
    for (uint8_t &b : src)
        b = uint8_t(rng());
    PngRows::straightRow(src.data(), 10, false, out.data());
    EXPECT_EQ(out, src);
}

int paethReference(int a, int b, int c)
{
    // Worked in int, since p runs from -255 to 510. The order of the tests settles ties, a before
    // b before c: a = 0, b = 15, c = 10 gives p = 5 with distances 5, 10 and 5, and a wins over c.
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The five filters of the format and the choice by the smallest sum of signed magnitudes, the first
// of equal sums kept.
Bytes filteredReference(const uint8_t *cur, const uint8_t *prev, int n)
{
    Bytes best;
    // A negative cost means no row has been kept yet, so type 0 is taken first.
    long bestCost = -1;
    for (int type = 0; type < 5; ++type) {
        Bytes row(size_t(n) + 1);
        row[0] = uint8_t(type);
        long cost = 0;
        for (int i = 0; i < n; ++i) {
            // The left neighbours lie four bytes back, one whole pixel, and count as 0 for the
            // first pixel. They are read from the unfiltered rows.
            const int a = i >= 4 ? cur[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0;
            const int predicted = type == 0 ? 0
                : type == 1                 ? a
                : type == 2                 ? b
                : type == 3                 ? (a + b) / 2
                                            : paethReference(a, b, c);
            // The difference wraps modulo 256: 5 - 250 is stored as 11 and costs 11, while a
            // stored 200 stands for -56 and costs 56.
            const uint8_t v = uint8_t(cur[i] - predicted);
            row[size_t(i) + 1] = v;
            cost += v < 128 ? v : 256 - v;
        }
        if (bestCost < 0 || cost < bestCost)
            best = row, bestCost = cost;
    }
    return best;
}

TEST_P(PngRowFilter, ChoosesAndAppliesFiltersAsTheirDefinitions)
{
    std::mt19937 rng(9);
    // Kinds of rows: noise, extremes (where Paeth's sums overflow a byte), smooth rows, rows that one
    // filter predicts exactly, the Paeth-predicted rows that give its vector code random triples, and
    // rows of zeros (a transparent stretch) below random ones.
    for (int kind = 0; kind < 7; ++kind)
        for (int width : { 1, 2, 7, 8, 9, 16, 33, 100, 1001 })
            for (int round = 0; round < 6; ++round) {
                SCOPED_TRACE(::testing::Message()
                             << "kind " << kind << " width " << width << " round " << round);
                const int n = width * 4;
                Bytes prevRow(size_t(rowPadding + n), 0), curRow(size_t(rowPadding + n), 0);
                uint8_t *prev = prevRow.data() + rowPadding, *cur = curRow.data() + rowPadding;
                for (int i = 0; i < n; ++i)
                    prev[i] = kind == 1 ? uint8_t(rng() % 2 ? 255 - rng() % 3 : rng() % 3) : uint8_t(rng());
                for (int i = 0; i < n; ++i) {
                    const int a = i >= 4 ? cur[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0;
                    const int noise = rng() % 16 == 0 ? int(rng() % 256) : 0;
                    switch (kind) {
                    case 0:
                        cur[i] = uint8_t(rng());
                        break;
                    case 1:
                        cur[i] = uint8_t(rng() % 2 ? 255 - rng() % 3 : rng() % 3);
                        break;
                    case 2:
                        cur[i] = uint8_t(b + int(rng() % 5) - 2);
                        break;
                    case 3:
                        cur[i] = uint8_t((a + b) / 2 + noise);
                        break;
                    case 4:
                        cur[i] = uint8_t(a + noise);
                        break;
                    case 5:
                        cur[i] = uint8_t(paethReference(a, b, c) + noise);
                        break;
                    default:
                        cur[i] = 0;
                    }
                }
                Bytes out(size_t(n) + 1, 0xcd);
                PngRows::filterRow(cur, prev, n, out.data());
                const Bytes expected = filteredReference(cur, prev, n);
                ASSERT_EQ(int(out[0]), int(expected[0]));
                ASSERT_TRUE(out == expected);
            }
}

} // namespace
