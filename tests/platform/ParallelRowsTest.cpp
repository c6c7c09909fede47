#include "ThreadCount.h"

#include "platform/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace lustrava;
using lustrava::testing::ThreadCount;

namespace {

// How often each row was given to a band, and whether every band was contiguous and in range.
struct Coverage
{
    explicit Coverage(int count)
        : times(std::make_unique<std::atomic<int>[]>(size_t(count))), count(count) { }
    std::unique_ptr<std::atomic<int>[]> times;
    int count;
    std::atomic<bool> badBand { false };

    void band(int begin, int end)
    {
        if (begin < 0 || end > count || begin >= end)
            badBand = true;
        for (int y = begin; y < end && y >= 0 && y < count; ++y)
            ++times[size_t(y)];
    }

    // Empty when every row was done exactly once.
    std::string fault() const
    {
        if (badBand)
            return "a band out of range or empty";
        for (int y = 0; y < count; ++y)
            if (times[size_t(y)] != 1)
                return "row " + std::to_string(y) + " done " + std::to_string(times[size_t(y)]) + " times";
        return {};
    }
};

struct CoverageCase
{
    int count;
    int minRowsPerBand;
    int threads;
};

const CoverageCase coverageCases[]
    = {
          { 1, 16, 8 },    { 15, 16, 8 },      { 16, 16, 8 },   { 17, 1, 8 },
          { 33, 16, 2 },   { 1000, 16, 1 },    { 1000, 16, 3 }, { 1000, 1, 7 },
          { 1001, 1, 64 }, { 100'003, 16, 4 }, { 5, 1, 16 }, // fewer rows than the bands the threads would
                                                             // take
      };

} // namespace

TEST(ParallelRows, EveryRowIsDoneOnceInContiguousBandsForAnyThreadCount)
{
    for (const CoverageCase &c : coverageCases) {
        SCOPED_TRACE(::testing::Message() << c.count << " rows, " << c.minRowsPerBand << " a band at least, "
                                          << c.threads << " threads");
        const ThreadCount threads(c.threads);
        Coverage coverage(c.count);
        parallelRows(
            c.count, [&](int begin, int end) { coverage.band(begin, end); }, c.minRowsPerBand);
        EXPECT_EQ(coverage.fault(), "");
    }
}

TEST(ParallelRows, NothingIsDoneForNoRows)
{
    const ThreadCount threads(4);
    std::atomic<int> calls = 0;
    parallelRows(0, [&](int, int) { ++calls; });
    parallelRows(-5, [&](int, int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

// Callers on several threads at once (the renderer's jobs) share the workers; each gets all its rows,
// and none returns while a worker is still in one of its bands.
TEST(ParallelRows, CallersAtOnceEachGetEveryRow)
{
    const ThreadCount threads(4);
    constexpr int callers = 6, rounds = 150;
    std::atomic<int> faults = 0;
    std::vector<std::thread> running;
    for (int t = 0; t < callers; ++t)
        running.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                const int count = 1 + (t * 37 + round * 11) % 300;
                auto coverage = std::make_unique<Coverage>(count);
                parallelRows(
                    count, [&](int begin, int end) { coverage->band(begin, end); }, 1);
                // Destroyed right away: a band still running after the call would write freed memory
                // (the sanitizer build sees it) or count a row twice.
                if (!coverage->fault().empty())
                    ++faults;
            }
        });
    for (std::thread &t : running)
        t.join();
    EXPECT_EQ(faults, 0);
}

// A loop inside a band runs on that band's thread, whole, rather than waiting for threads the outer
// loop may be holding.
TEST(ParallelRows, ALoopInsideABandRunsInlineOnItsThread)
{
    const ThreadCount threads(4);
    std::atomic<int> elsewhere = 0, parallelismInside = 0;
    Coverage outer(64);
    parallelRows(
        64,
        [&](int begin, int end) {
            outer.band(begin, end);
            if (parallelism() != 1)
                ++parallelismInside;
            const std::thread::id here = std::this_thread::get_id();
            Coverage inner(500);
            parallelRows(500, [&](int b, int e) {
                if (std::this_thread::get_id() != here)
                    ++elsewhere;
                inner.band(b, e);
            });
            if (!inner.fault().empty())
                ++elsewhere;
        },
        1);
    EXPECT_EQ(outer.fault(), "");
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(parallelismInside, 0);
    EXPECT_EQ(parallelism(), 4);
}

// A band that runs out of memory ends the loop for its caller, who can say so; the workers stay
// usable.
TEST(ParallelRows, AnExceptionInABandReachesTheCaller)
{
    const ThreadCount threads(4);
    for (int failing : { 0, 17, 63 }) {
        SCOPED_TRACE(failing);
        bool caught = false;
        try {
            parallelRows(
                64,
                [&](int begin, int end) {
                    if (begin <= failing && failing < end)
                        throw std::bad_alloc();
                },
                1);
        } catch (const std::bad_alloc &) {
            caught = true;
        }
        EXPECT_TRUE(caught);
    }
    Coverage after(1000);
    parallelRows(
        1000, [&](int begin, int end) { after.band(begin, end); }, 1);
    EXPECT_EQ(after.fault(), "");
}
