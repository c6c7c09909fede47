#include "StripColumns.h"

#include <algorithm>
#include <array>
#include <vector>

namespace lustrava {

namespace {

// Each number's least prime factor, for the spans the integer form takes (made once).
const std::vector<uint16_t> &leastPrimeFactors()
{
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> least(maxFixedStripSpan + 1, 0);
        for (int p = 2; p <= maxFixedStripSpan; ++p)
            if (least[size_t(p)] == 0)
                for (int m = p; m <= maxFixedStripSpan; m += p)
                    if (least[size_t(m)] == 0)
                        least[size_t(m)] = uint16_t(p);
        return least;
    }();
    return table;
}

unsigned binaryGcd(unsigned a, unsigned b)
{
    if (a == 0 || b == 0)
        return a | b;
    const int shift = __builtin_ctz(a | b);
    a >>= __builtin_ctz(a);
    while (b != 0) {
        b >>= __builtin_ctz(b);
        if (a > b)
            std::swap(a, b);
        b -= a;
    }
    return a << shift;
}

} // namespace

void stripColumnThresholds(int w, int span, int j0, int count, int32_t *thresholds)
{
    std::fill(thresholds, thresholds + count, alwaysFixed);
    // s* = j (w - 1) / R = j W' / R' with W', R' coprime: the denominator of column j is
    // R' / gcd(j, R'). It is q exactly when j is a multiple of R' / q and of no R' / q' for a
    // smaller q' (a divisor of q); the divisors taken in rising order mark each column first with
    // its own.
    const int reduced = span / int(binaryGcd(unsigned(w - 1), unsigned(span)));
    // The divisors of reduced up to 255, from its prime factors.
    std::array<int, alwaysFixed> divisors;
    int found = 1;
    divisors[0] = 1;
    const std::vector<uint16_t> &least = leastPrimeFactors();
    for (int rest = reduced; rest > 1;) {
        const int p = least[size_t(rest)];
        int power = 0;
        while (rest % p == 0)
            rest /= p, ++power;
        const int known = found;
        for (int i = 0; i < known; ++i)
            for (int e = 1, d = divisors[size_t(i)] * p; e <= power && d < alwaysFixed; ++e, d *= p)
                divisors[size_t(found++)] = d;
    }
    std::sort(divisors.begin(), divisors.begin() + found);
    const unsigned end = unsigned(j0) + unsigned(count);
    for (int i = 0; i < found; ++i) {
        const int q = divisors[size_t(i)];
        const unsigned every = unsigned(reduced / q);
        // The first multiple of every at or after j0.
        for (unsigned j = (unsigned(j0) + every - 1) / every * every; j < end; j += every) {
            int32_t &threshold = thresholds[j - unsigned(j0)];
            if (threshold == alwaysFixed)
                threshold = q;
        }
    }
}

} // namespace lustrava
