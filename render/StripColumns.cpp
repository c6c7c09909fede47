#include "StripColumns.h"

#include <algorithm>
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

StripSpanDivisors stripSpanDivisors(int w, int span)
{
    StripSpanDivisors d;
    d.reduced = span / int(binaryGcd(unsigned(w - 1), unsigned(span)));
    // From the prime factors of R', then put in order.
    d.rising[0] = 1;
    d.count = 1;
    const std::vector<uint16_t> &least = leastPrimeFactors();
    for (int rest = d.reduced; rest > 1;) {
        const int p = least[size_t(rest)];
        int power = 0;
        while (rest % p == 0)
            rest /= p, ++power;
        const int known = d.count;
        for (int i = 0; i < known; ++i)
            for (int e = 1, q = d.rising[size_t(i)] * p; e <= power && q < alwaysFixed; ++e, q *= p)
                d.rising[size_t(d.count++)] = uint8_t(q);
    }
    std::sort(d.rising.begin(), d.rising.begin() + d.count);
    return d;
}

void stripColumnThresholds(const StripSpanDivisors &divisors, int j0, int count, int32_t *thresholds)
{
    std::fill(thresholds, thresholds + count, alwaysFixed);
    // s* = j (w - 1) / R = j W' / R' with W', R' coprime: the denominator of column j is
    // R' / gcd(j, R'). It is q exactly when j is a multiple of R' / q and of no R' / q' for a
    // smaller q' (a divisor of q); the divisors taken in rising order mark each column first with
    // its own.
    const unsigned end = unsigned(j0) + unsigned(count);
    for (int i = 0; i < divisors.count; ++i) {
        const int q = divisors.rising[size_t(i)];
        const unsigned every = unsigned(divisors.reduced / q);
        // The first multiple of every at or after j0.
        for (unsigned j = (unsigned(j0) + every - 1) / every * every; j < end; j += every) {
            int32_t &threshold = thresholds[j - unsigned(j0)];
            if (threshold == alwaysFixed)
                threshold = q;
        }
    }
}

} // namespace lustrava
