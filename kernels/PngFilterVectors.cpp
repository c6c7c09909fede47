#include "kernels/PngFilterVectors.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/PngFilterVectors.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace lustrava::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// One byte a lane gains nothing over the reference.
size_t FilterCosts(const uint8_t *, const uint8_t *, size_t, uint64_t *, uint8_t *)
{
    return 0;
}

size_t ApplyFilter(int, const uint8_t *, const uint8_t *, size_t, uint8_t *)
{
    return 0;
}
#else
using D8 = hn::ScalableTag<uint8_t>;
using V8 = hn::Vec<D8>;
using D64 = hn::Repartition<uint64_t, D8>;

// The byte's distance from zero read as a signed value (-128 gives 128), summed eight bytes a lane.
HWY_INLINE hn::Vec<D64> magnitudeSum(V8 v)
{
    const hn::Repartition<int8_t, D8> signedBytes;
    return hn::SumsOf8(hn::BitCast(D8(), hn::Abs(hn::BitCast(signedBytes, v))));
}

HWY_INLINE V8 distance(V8 x, V8 y)
{
    return hn::Or(hn::SaturatedSub(x, y), hn::SaturatedSub(y, x));
}

// The Paeth predictor in bytes. With p = a + b - c: |p - a| = |b - c|, |p - b| = |a - c|, and |p - c| is
// their sum when a and b lie on the same side of c, else their difference. The sum saturating at 255
// changes no comparison, as the other two are at most 255. x <= y when x less y saturates to zero.
HWY_INLINE V8 paeth(V8 a, V8 b, V8 c)
{
    const D8 d;
    const V8 zero = hn::Zero(d);
    const V8 pa = distance(b, c), pb = distance(a, c);
#if HWY_TARGET <= HWY_AVX3
    // Masks of their own: one instruction on masks.
    const auto sameSide = hn::Not(hn::Xor(hn::Eq(hn::Max(a, c), a), hn::Eq(hn::Max(b, c), b)));
#else
    // Masks are vectors: one comparison.
    const auto sameSide
        = hn::Eq(hn::VecFromMask(d, hn::Eq(hn::Max(a, c), a)), hn::VecFromMask(d, hn::Eq(hn::Max(b, c), b)));
#endif
    const V8 pc = hn::IfThenElse(sameSide, hn::SaturatedAdd(pa, pb), distance(pa, pb));
    const auto useA = hn::And(hn::Eq(hn::SaturatedSub(pa, pb), zero), hn::Eq(hn::SaturatedSub(pa, pc), zero));
    const auto useB = hn::Eq(hn::SaturatedSub(pb, pc), zero);
    return hn::IfThenElse(useA, a, hn::IfThenElse(useB, b, c));
}

// The truncated average: the rounded-up one less the low bit carried out.
HWY_INLINE V8 mean(V8 a, V8 b)
{
    return hn::Sub(hn::AverageRound(a, b), hn::And(hn::Xor(a, b), hn::Set(D8(), uint8_t(1))));
}

// The last bytes of a row, under a vector's width, each of the four inputs copied before zeros: beyond
// the row every filter gives zero and adds nothing.
struct Rest
{
    // 2048 bits, the widest vector of any target.
    HWY_ALIGN uint8_t x[256], a[256], b[256], c[256], out[256];
    void fill(const uint8_t *cur, const uint8_t *prev, size_t count)
    {
        std::memset(this, 0, sizeof *this);
        std::memcpy(x, cur, count);
        std::memcpy(a, cur - 4, count);
        std::memcpy(b, prev, count);
        std::memcpy(c, prev - 4, count);
    }
};

using V64 = hn::Vec<D64>;

// One step: adds the five filters' magnitudes, gives the average filter's bytes.
HWY_INLINE V8 costStep(const uint8_t *xAt, const uint8_t *aAt, const uint8_t *bAt, const uint8_t *cAt,
                       V64 &none, V64 &sub, V64 &up, V64 &average, V64 &paethSum)
{
    const D8 d;
    const V8 x = hn::LoadU(d, xAt), a = hn::LoadU(d, aAt), b = hn::LoadU(d, bAt), c = hn::LoadU(d, cAt);
    none = hn::Add(none, magnitudeSum(x));
    sub = hn::Add(sub, magnitudeSum(hn::Sub(x, a)));
    up = hn::Add(up, magnitudeSum(hn::Sub(x, b)));
    const V8 averageBytes = hn::Sub(x, mean(a, b));
    average = hn::Add(average, magnitudeSum(averageBytes));
    paethSum = hn::Add(paethSum, magnitudeSum(hn::Sub(x, paeth(a, b, c))));
    return averageBytes;
}

size_t FilterCosts(const uint8_t *cur, const uint8_t *prev, size_t n, uint64_t *cost, uint8_t *averaged)
{
    const D8 d;
    const D64 d64;
    const size_t lanes = hn::Lanes(d);
    V64 none = hn::Zero(d64), sub = none, up = none, average = none, paethSum = none;
    size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU(costStep(cur + i, cur + i - 4, prev + i, prev + i - 4, none, sub, up, average, paethSum),
                   d, averaged + i);
    if (i < n) {
        Rest rest;
        rest.fill(cur + i, prev + i, n - i);
        hn::Store(costStep(rest.x, rest.a, rest.b, rest.c, none, sub, up, average, paethSum), d, rest.out);
        std::memcpy(averaged + i, rest.out, n - i);
    }
    cost[0] += hn::GetLane(hn::SumOfLanes(d64, none));
    cost[1] += hn::GetLane(hn::SumOfLanes(d64, sub));
    cost[2] += hn::GetLane(hn::SumOfLanes(d64, up));
    cost[3] += hn::GetLane(hn::SumOfLanes(d64, average));
    cost[4] += hn::GetLane(hn::SumOfLanes(d64, paethSum));
    return n;
}

// x, a, b and c start at the byte and at its left, upper and upper left neighbours.
template<int type>
HWY_INLINE V8 filtered(const uint8_t *x, const uint8_t *a, const uint8_t *b, const uint8_t *c)
{
    const D8 d;
    const V8 v = hn::LoadU(d, x);
    if constexpr (type == 1)
        return hn::Sub(v, hn::LoadU(d, a));
    if constexpr (type == 2)
        return hn::Sub(v, hn::LoadU(d, b));
    if constexpr (type == 3)
        return hn::Sub(v, mean(hn::LoadU(d, a), hn::LoadU(d, b)));
    return hn::Sub(v, paeth(hn::LoadU(d, a), hn::LoadU(d, b), hn::LoadU(d, c)));
}

template<int type>
HWY_INLINE size_t apply(const uint8_t *cur, const uint8_t *prev, size_t n, uint8_t *out)
{
    const D8 d;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU(filtered<type>(cur + i, cur + i - 4, prev + i, prev + i - 4), d, out + i);
    if (i < n) {
        Rest rest;
        rest.fill(cur + i, prev + i, n - i);
        hn::Store(filtered<type>(rest.x, rest.a, rest.b, rest.c), d, rest.out);
        std::memcpy(out + i, rest.out, n - i);
    }
    return n;
}

size_t ApplyFilter(int type, const uint8_t *cur, const uint8_t *prev, size_t n, uint8_t *out)
{
    switch (type) {
    case 1:
        return apply<1>(cur, prev, n, out);
    case 2:
        return apply<2>(cur, prev, n, out);
    case 3:
        return apply<3>(cur, prev, n, out);
    case 4:
        return apply<4>(cur, prev, n, out);
    }
    return 0;
}
#endif

} // namespace lustrava::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "kernels/TargetTable.h"

namespace lustrava::kernels {

HWY_EXPORT(FilterCosts);
HWY_EXPORT(ApplyFilter);

size_t filterCosts(Kernels level, const uint8_t *cur, const uint8_t *prev, size_t n, uint64_t cost[5],
                   uint8_t *averaged)
{
    if (!runsOnHighway(level))
        return 0;
    return targetFor(HWY_DISPATCH_TABLE(FilterCosts), level)(cur, prev, n, cost, averaged);
}

size_t applyFilter(Kernels level, int type, const uint8_t *cur, const uint8_t *prev, size_t n, uint8_t *out)
{
    if (!runsOnHighway(level))
        return 0;
    return targetFor(HWY_DISPATCH_TABLE(ApplyFilter), level)(type, cur, prev, n, out);
}

} // namespace lustrava::kernels
#endif
