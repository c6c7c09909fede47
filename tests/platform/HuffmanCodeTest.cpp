#include "platform/HuffmanCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>

using namespace lustrava;

namespace {

// An unlimited Huffman code, merged by a priority queue: the plain reference. Its cost is the sum of
// its merges; its height is that of this one tree of all the optimal ones.
struct Reference
{
    uint64_t cost = 0;
    int height = 0;
};

Reference huffman(const std::vector<uint64_t> &counts)
{
    using Node = std::pair<uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    for (uint64_t c : counts)
        if (c)
            queue.push({ c, 0 });
    if (queue.size() == 1)
        return { queue.top().first, 1 };
    Reference made;
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        made.cost += a.first + b.first;
        queue.push({ a.first + b.first, std::max(a.second, b.second) + 1 });
    }
    made.height = queue.empty() ? 0 : queue.top().second;
    return made;
}

struct Case
{
    const char *name;
    int symbols;
    std::function<uint64_t(int, std::mt19937 &)> count;
};

TEST(HuffmanCode, LengthsMakeACompleteCodeWithinTheLimitAndAsShortAsHuffmans)
{
    const Case cases[] = {
        { "uniform", 286,
          [](int, std::mt19937 &rng) {
              return 1000 + rng() % 10;
          } },
        { "sparse", 286,
          [](int, std::mt19937 &rng) {
              return rng() % 4 == 0 ? rng() % 3 : 0;
          } },
        // Doubling counts make a code as deep as there are symbols: the limit has to bind.
        { "doubling", 40,
          [](int s, std::mt19937 &) {
              return uint64_t(1) << s;
          } },
        { "residuals", 286,
          [](int s, std::mt19937 &rng) {
              return s < 256 ? 1 + (uint64_t(1) << 30) / (1 + s * s) + rng() % 3 : rng() % 2;
          } },
        { "one symbol", 19,
          [](int s, std::mt19937 &) {
              return s == 7 ? 50 : 0;
          } },
        { "last symbol", 19,
          [](int s, std::mt19937 &) {
              return s == 18 ? 1 : 0;
          } },
        { "two symbols", 286,
          [](int s, std::mt19937 &) {
              return s == 0 ? 1000000 : s == 285 ? 1 : 0;
          } },
        { "huge", 30,
          [](int s, std::mt19937 &rng) {
              return (uint64_t(1) << 40) + rng() % 1000 + s;
          } },
    };
    for (const Case &c : cases)
        for (int limit : { 7, 9, 14, 15 })
            for (uint32_t seed = 1; seed <= 6 && c.symbols <= 1 << limit; ++seed) {
                SCOPED_TRACE(::testing::Message() << c.name << " limit " << limit << " seed " << seed);
                std::mt19937 rng(seed);
                std::vector<uint64_t> counts(size_t(c.symbols));
                for (int s = 0; s < c.symbols; ++s)
                    counts[size_t(s)] = c.count(s, rng);
                std::vector<uint8_t> lengths(size_t(c.symbols), 99);
                HuffmanCode::codeLengths(counts.data(), c.symbols, limit, lengths.data());

                uint64_t kraft = 0, cost = 0;
                int coded = 0;
                for (int s = 0; s < c.symbols; ++s) {
                    const int length = lengths[size_t(s)];
                    ASSERT_LE(length, limit) << s;
                    if (counts[size_t(s)]) {
                        ASSERT_GT(length, 0) << "counted symbol " << s << " has no code";
                    }
                    if (length) {
                        kraft += uint64_t(1) << (limit - length);
                        cost += counts[size_t(s)] * uint64_t(length);
                        ++coded;
                    }
                }
                EXPECT_GE(coded, 2);
                EXPECT_EQ(kraft, uint64_t(1) << limit) << "not a complete code";
                // No code beats Huffman's; when one of its trees fits in the limit, it is matched.
                const Reference best = huffman(counts);
                EXPECT_GE(cost, best.cost);
                if (best.height <= limit) {
                    EXPECT_EQ(cost, best.cost);
                }
            }
}

// The example of the deflate format's description: lengths (3, 3, 3, 3, 3, 2, 4, 4) give the codes
// 010, 011, 100, 101, 110, 00, 1110, 1111, here reversed to be written from the least significant bit.
TEST(HuffmanCode, CanonicalCodesAreDeflates)
{
    const uint8_t lengths[8] = { 3, 3, 3, 3, 3, 2, 4, 4 };
    const uint16_t expected[8] = { 0b010, 0b110, 0b001, 0b101, 0b011, 0b00, 0b0111, 0b1111 };
    uint16_t codes[8];
    HuffmanCode::canonicalCodes(lengths, 8, codes);
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(codes[s], expected[s]) << s;
}

} // namespace
