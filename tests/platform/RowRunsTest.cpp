#include "platform/RowRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using lustrava::RowRuns;

// Against a plain value per row, over random rectangles' rows (empty, clipped and whole ones among
// them), as a drawing context assigns them.
TEST(RowRuns, HoldsWhatAValuePerRowWouldAndOnlyItsRuns)
{
    for (const int rows : { 1, 2, 7, 1000, 100'000'000 }) {
        SCOPED_TRACE(rows);
        std::mt19937 rng { uint32_t(rows) };
        RowRuns<char> runs(rows, 'u');
        // A plain reference where it fits; the largest is checked at the edges of what it was given.
        std::vector<char> plain(size_t(std::min(rows, 1000)), 'u');
        for (int step = 0; step < 400; ++step) {
            const int a = int(rng() % uint32_t(rows + 2)) - 1, b = int(rng() % uint32_t(rows + 2)) - 1;
            const int first = std::min(a, b), end = std::max(a, b) + int(rng() % 2);
            const char value = "ucd"[rng() % 3];
            runs.assign(first, end, value);
            if (rows <= 1000)
                for (int y = std::max(0, first); y < std::min(end, rows); ++y)
                    plain[size_t(y)] = value;
            if (rows > 1000 && first >= 0 && end <= rows && first < end) {
                EXPECT_EQ(runs.at(first), value);
                EXPECT_EQ(runs.at(end - 1), value);
            }
        }
        if (rows <= 1000) {
            for (int y = 0; y < rows; ++y)
                ASSERT_EQ(runs.at(y), plain[size_t(y)]) << "row " << y;
            // Runs in order, covering every row once, neighbours differing.
            int next = 0;
            char last = 0;
            runs.forEach(0, rows, [&](int from, int to, char value) {
                EXPECT_EQ(from, next);
                EXPECT_LT(from, to);
                EXPECT_NE(value, last);
                for (int y = from; y < to; ++y)
                    EXPECT_EQ(plain[size_t(y)], value);
                next = to;
                last = value;
            });
            EXPECT_EQ(next, rows);
        }
        // Each assignment adds at most two runs, whatever the rows.
        EXPECT_LE(runs.runCount(), 1 + 2 * 400);
    }
}
