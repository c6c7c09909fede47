#include "StripColumns.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace lustrava {

void stripColumnThresholds(int w, int span, int j0, int count, int32_t *thresholds)
{
    std::fill(thresholds, thresholds + count, alwaysFixed);
    // s* = j (w - 1) / R = j W' / R' with W', R' coprime: the denominator of column j is
    // R' / gcd(j, R'). It is q exactly when j is a multiple of R' / q and of no R' / q' for a
    // smaller q' (a divisor of q); the divisors taken in rising order mark each column first with
    // its own.
    const int reduced = span / std::gcd(w - 1, span);
    // The divisors of reduced up to 255 from its prime factors, found by trial division.
    std::vector<int> divisors = { 1 };
    int rest = reduced;
    for (int p = 2; rest > 1; ++p) {
        if (p * p > rest)
            p = rest; // what is left is prime
        int power = 0;
        while (rest % p == 0)
            rest /= p, ++power;
        const size_t known = divisors.size();
        for (size_t i = 0; i < known; ++i)
            for (int e = 1, d = divisors[i] * p; e <= power && d < alwaysFixed; ++e, d *= p)
                divisors.push_back(d);
    }
    std::sort(divisors.begin(), divisors.end());
    for (const int q : divisors) {
        const int every = reduced / q;
        // The first multiple of every at or after j0.
        const long long start = (j0 + every - 1) / every * (long long)every;
        for (long long j = start; j < (long long)j0 + count; j += every) {
            int32_t &threshold = thresholds[j - j0];
            if (threshold == alwaysFixed)
                threshold = q;
        }
    }
}

} // namespace lustrava
