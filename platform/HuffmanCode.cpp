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

    // Huffman's own code where its tree fits the limit, as it does for most bands: it is optimal then,
    // and made in place on the sorted counts in a few passes (Moffat and Katajainen's method), far
    // quicker than package-merge's levels.
    {
        const int n = int(leaves.size());
        thread_local std::vector<uint64_t> a;
        a.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            a[size_t(i)] = leaves[size_t(i)].count;
        // Left to right, each internal node's weight, and the parent of each node already paired.
        a[0] += a[1];
        size_t root = 0, leaf = 2;
        for (size_t next = 1; next < size_t(n - 1); ++next) {
            if (leaf >= size_t(n) || a[root] < a[leaf]) {
                a[next] = a[root];
                a[root++] = next;
            } else {
                a[next] = a[leaf++];
            }
            if (leaf >= size_t(n) || (root < next && a[root] < a[leaf])) {
                a[next] += a[root];
                a[root++] = next;
            } else {
                a[next] += a[leaf++];
            }
        }
        // Right to left, the internal nodes' depths, then the leaves'.
        a[size_t(n - 2)] = 0;
        for (int next = n - 3; next >= 0; --next)
            a[size_t(next)] = a[size_t(a[size_t(next)])] + 1;
        int available = 1, used = 0, depth = 0, internal = n - 2, next = n - 1;
        while (available > 0) {
            while (internal >= 0 && a[size_t(internal)] == uint64_t(depth)) {
                ++used;
                --internal;
            }
            while (available > used) {
                a[size_t(next--)] = uint64_t(depth);
                --available;
            }
            available = 2 * used;
            ++depth;
            used = 0;
        }
        // The leaves' depths fall from the first (the rarest) on.
        if (a[0] <= uint64_t(limit)) {
            for (int i = 0; i < n; ++i)
                lengths[leaves[size_t(i)].symbol] = uint8_t(a[size_t(i)]);
            return;
        }
    }

    // Package-merge: the optimal code within the limit. Each level's list merges the leaves with the
    // pairs of the level before; the first 2n - 2 items of the last level, followed down through the
    // pairs they hold, count how often each leaf is taken, which is its code length.
    const int n = int(leaves.size());
    struct Item
    {
        uint64_t weight;
        int leaf; // -1 for a pair
    };
    thread_local std::vector<std::vector<Item>> levels;
    if (levels.size() < size_t(limit))
        levels.resize(size_t(limit));
    for (std::vector<Item> &list : levels)
        list.clear();
    for (int i = 0; i < n; ++i)
        levels[0].push_back({ leaves[size_t(i)].count, i });
    for (int level = 1; level < limit; ++level) {
        const std::vector<Item> &before = levels[size_t(level - 1)];
        std::vector<Item> &list = levels[size_t(level)];
        size_t leaf = 0, pair = 0;
        const size_t pairs = before.size() / 2;
        while (leaf < size_t(n) || pair < pairs) {
            const uint64_t pairWeight
                = pair < pairs ? before[2 * pair].weight + before[2 * pair + 1].weight : 0;
            if (leaf < size_t(n) && (pair >= pairs || leaves[leaf].count <= pairWeight)) {
                list.push_back({ leaves[leaf].count, int(leaf) });
                ++leaf;
            } else {
                list.push_back({ pairWeight, -1 });
                ++pair;
            }
        }
    }
    thread_local std::vector<int> taken;
    taken.assign(size_t(n), 0);
    size_t take = size_t(2 * n - 2);
    for (int level = limit - 1; level >= 0; --level) {
        size_t pairs = 0;
        const std::vector<Item> &list = levels[size_t(level)];
        for (size_t k = 0; k < take && k < list.size(); ++k) {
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
