#include "HuffmanCode.h"

#include <algorithm>
#include <vector>

namespace lustrava::HuffmanCode {

void codeLengths(const uint64_t *counts, int symbols, int limit, uint8_t *lengths)
{
    std::fill(lengths, lengths + symbols, uint8_t(0));
    struct Leaf
    {
        uint64_t count;
        int symbol;
    };
    // Kept by the thread: a picture's bands each make two codes.
    thread_local std::vector<Leaf> leaves;
    leaves.clear();
    for (int s = 0; s < symbols; ++s)
        if (counts[s])
            leaves.push_back({ counts[s], s });
    // One symbol alone still needs a partner for a complete code.
    for (int s = 0; leaves.size() < 2 && s < symbols; ++s)
        if (!counts[s])
            leaves.push_back({ 0, s });
    if (leaves.size() < 2)
        return;
    std::sort(leaves.begin(), leaves.end(), [](const Leaf &a, const Leaf &b) {
        return a.count != b.count ? a.count < b.count : a.symbol < b.symbol;
    });

    // Package-merge: the optimal code within the limit. Each level's list merges the leaves with the
    // pairs of the level before; the first 2n - 2 items of the last level, followed down through the
    // pairs they hold, count how often each leaf is taken, which is its code length.
    const int n = int(leaves.size());
    struct Item
    {
        uint64_t weight;
        int leaf; // -1 for a pair
    };
    // The levels side by side in one block the thread keeps, each list at most 2n - 2 items long: no
    // level ever reads further into the one before.
    const size_t longest = size_t(2 * n - 2);
    thread_local std::vector<Item> store;
    if (store.size() < size_t(limit) * longest)
        store.resize(size_t(limit) * longest);
    std::vector<size_t> sizes(size_t(limit), 0);
    Item *levels = store.data();
    for (int i = 0; i < n && size_t(i) < longest; ++i)
        levels[i] = { leaves[size_t(i)].count, i };
    sizes[0] = std::min(size_t(n), longest);
    for (int level = 1; level < limit; ++level) {
        const Item *before = levels + size_t(level - 1) * longest;
        Item *list = levels + size_t(level) * longest;
        size_t leaf = 0, pair = 0, made = 0;
        const size_t pairs = sizes[size_t(level - 1)] / 2;
        while ((leaf < size_t(n) || pair < pairs) && made < longest) {
            const uint64_t pairWeight
                = pair < pairs ? before[2 * pair].weight + before[2 * pair + 1].weight : 0;
            if (leaf < size_t(n) && (pair >= pairs || leaves[leaf].count <= pairWeight)) {
                list[made++] = { leaves[leaf].count, int(leaf) };
                ++leaf;
            } else {
                list[made++] = { pairWeight, -1 };
                ++pair;
            }
        }
        sizes[size_t(level)] = made;
    }
    thread_local std::vector<int> taken;
    taken.assign(size_t(n), 0);
    size_t take = longest;
    for (int level = limit - 1; level >= 0; --level) {
        size_t pairs = 0;
        const Item *list = levels + size_t(level) * longest;
        for (size_t k = 0; k < take && k < sizes[size_t(level)]; ++k) {
            if (list[k].leaf >= 0)
                ++taken[size_t(list[k].leaf)];
            else
                ++pairs;
        }
        take = 2 * pairs;
    }
    for (int i = 0; i < n; ++i)
        lengths[leaves[size_t(i)].symbol] = uint8_t(taken[size_t(i)]);
}

void canonicalCodes(const uint8_t *lengths, int symbols, uint16_t *codes)
{
    int perLength[16] = {}, next[16] = {};
    for (int s = 0; s < symbols; ++s)
        ++perLength[lengths[s]];
    perLength[0] = 0;
    for (int bits = 1, code = 0; bits < 16; ++bits) {
        code = (code + perLength[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int s = 0; s < symbols; ++s) {
        const int length = lengths[s];
        if (!length) {
            codes[s] = 0;
            continue;
        }
        const unsigned code = unsigned(next[length]++);
        unsigned reversed = 0;
        for (int b = 0; b < length; ++b)
            reversed |= ((code >> b) & 1u) << (length - 1 - b);
        codes[s] = uint16_t(reversed);
    }
}

} // namespace lustrava::HuffmanCode
