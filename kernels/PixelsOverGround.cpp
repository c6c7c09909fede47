#include "kernels/PixelsOverGround.h"

#ifndef LUSTRAVA_PIXELS_OVER_GROUND_REFERENCE
#define LUSTRAVA_PIXELS_OVER_GROUND_REFERENCE
// The reference, pixel by pixel, defined once however often the targets include this file.
namespace lustrava::kernels::reference {

inline uint32_t swapRedBlue(uint32_t p)
{
    return (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16);
}

inline uint32_t byteMul(uint32_t x, uint32_t a)
{
    uint32_t rb = (x & 0x00ff00ffu) * a;
    rb = ((rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
    uint32_t ag = ((x >> 8) & 0x00ff00ffu) * a;
    ag = (ag + ((ag >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
    return rb | ag;
}

inline void swapRow(const uint32_t *in, uint32_t *out, int width)
{
    for (int x = 0; x < width; ++x)
        out[x] = swapRedBlue(in[x]);
}

inline void overRow(bool fromRgba, const uint32_t *in, uint32_t *out, int width, const uint32_t *ground)
{
    for (int x = 0; x < width; ++x) {
        const uint32_t s = fromRgba ? swapRedBlue(in[x]) : in[x];
        out[x] = s + byteMul(ground[x], 255 - (s >> 24));
    }
}

} // namespace lustrava::kernels::reference
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/PixelsOverGround.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace lustrava::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// One lane cannot be seen as bytes: the fallback is the reference.
void SwapRow(const uint32_t *in, uint32_t *out, int width)
{
    reference::swapRow(in, out, width);
}

void OverRow(const uint32_t *in, uint32_t *out, int width, const uint32_t *ground)
{
    reference::overRow(false, in, out, width, ground);
}

void SwapOverRow(const uint32_t *in, uint32_t *out, int width, const uint32_t *ground)
{
    reference::overRow(true, in, out, width, ground);
}
#else
using D32 = hn::ScalableTag<uint32_t>;
using V32 = hn::Vec<D32>;

// Red and blue change places in every pixel: one byte shuffle.
HWY_INLINE V32 swapRedBlue(V32 p)
{
    alignas(16) static constexpr uint8_t order[16] = { 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15 };
    const hn::Repartition<uint8_t, D32> d8;
    return hn::BitCast(D32(), hn::TableLookupBytes(hn::BitCast(d8, p), hn::LoadDup128(d8, order)));
}

// The plain reference's steps with every channel in a 16-bit lane: a channel times a factor of at most
// 255, plus its top byte and 128, stays below 65536. The sum of a premultiplied channel and what shows
// of the ground never passes 255, so the bytes add on their own.
template<bool fromRgba>
HWY_INLINE V32 over(V32 s, const uint32_t *groundAt)
{
    const D32 d;
    const hn::Repartition<uint16_t, D32> d16;
    const hn::Repartition<uint8_t, D32> d8;
    if constexpr (fromRgba)
        s = swapRedBlue(s);
    const V32 alpha = hn::Set(d, 0xff000000u);
    // Every pixel opaque: nothing of the ground shows.
    if (hn::AllTrue(d, hn::Eq(hn::And(s, alpha), alpha)))
        return s;
    // Read only where some of it shows.
    const V32 ground = hn::LoadU(d, groundAt);
    const V32 mask = hn::Set(d, 0x00ff00ffu);
    V32 inverse = hn::ShiftRight<24>(hn::Not(s));
    inverse = hn::Or(inverse, hn::ShiftLeft<16>(inverse));
    const auto factor = hn::BitCast(d16, inverse);
    const auto half = hn::Set(d16, uint16_t(0x80));
    auto rb = hn::Mul(hn::BitCast(d16, hn::And(ground, mask)), factor);
    auto ag = hn::Mul(hn::BitCast(d16, hn::And(hn::ShiftRight<8>(ground), mask)), factor);
    rb = hn::ShiftRight<8>(hn::Add(hn::Add(rb, hn::ShiftRight<8>(rb)), half));
    ag = hn::ShiftRight<8>(hn::Add(hn::Add(ag, hn::ShiftRight<8>(ag)), half));
    const V32 shown = hn::Or(hn::BitCast(d, rb), hn::BitCast(d, hn::ShiftLeft<8>(ag)));
    return hn::BitCast(d, hn::Add(hn::BitCast(d8, s), hn::BitCast(d8, shown)));
}

// Whole vectors, then the last pixels through a vector's worth of scratch so that nothing is read or
// written past the row.
template<class Step>
HWY_INLINE void eachVector(const uint32_t *in, uint32_t *out, int width, const uint32_t *ground,
                           const Step &step)
{
    const D32 d;
    const size_t lanes = hn::Lanes(d);
    const size_t n = size_t(width);
    size_t x = 0;
    for (; x + lanes <= n; x += lanes)
        hn::StoreU(step(hn::LoadU(d, in + x), ground + x), d, out + x);
    if (x == n)
        return;
    // 2048 bits, the widest vector of any target.
    HWY_ALIGN uint32_t pixels[64] = {}, under[64] = {};
    std::memcpy(pixels, in + x, (n - x) * 4);
    std::memcpy(under, ground + x, (n - x) * 4);
    hn::Store(step(hn::Load(d, pixels), under), d, pixels);
    std::memcpy(out + x, pixels, (n - x) * 4);
}

void SwapRow(const uint32_t *in, uint32_t *out, int width)
{
    // No ground: the pixels stand in for it, never read.
    eachVector(in, out, width, in, [](V32 p, const uint32_t *) { return swapRedBlue(p); });
}

void OverRow(const uint32_t *in, uint32_t *out, int width, const uint32_t *ground)
{
    eachVector(in, out, width, ground, [](V32 p, const uint32_t *g) { return over<false>(p, g); });
}

void SwapOverRow(const uint32_t *in, uint32_t *out, int width, const uint32_t *ground)
{
    eachVector(in, out, width, ground, [](V32 p, const uint32_t *g) { return over<true>(p, g); });
}
#endif

} // namespace lustrava::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "kernels/TargetTable.h"

#if HWY_ARCH_X86
#include <emmintrin.h>
#endif

namespace lustrava::kernels {

HWY_EXPORT(SwapRow);
HWY_EXPORT(OverRow);
HWY_EXPORT(SwapOverRow);

#if HWY_ARCH_X86
namespace {

// The SSE2 level, for the processors without SSSE3 that Highway has no target for: four pixels a step,
// the byte swap in shifts.
inline __m128i swapRedBlue4(__m128i p)
{
    const __m128i greenAlpha = _mm_set1_epi32(int(0xff00ff00));
    const __m128i low = _mm_set1_epi32(0xff);
    return _mm_or_si128(
        _mm_and_si128(p, greenAlpha),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low), _mm_slli_epi32(_mm_and_si128(p, low), 16)));
}

inline __m128i over4(__m128i s, __m128i ground)
{
    const __m128i mask = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    __m128i inverse = _mm_srli_epi32(_mm_xor_si128(s, _mm_set1_epi32(-1)), 24);
    inverse = _mm_or_si128(inverse, _mm_slli_epi32(inverse, 16));
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(ground, mask), inverse);
    __m128i ag = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(ground, 8), mask), inverse);
    rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
    ag = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half), 8);
    return _mm_add_epi8(s, _mm_or_si128(_mm_and_si128(rb, mask), _mm_slli_epi16(ag, 8)));
}

void swapRowSse2(const uint32_t *in, uint32_t *out, int width)
{
    int x = 0;
    for (; x + 4 <= width; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                         swapRedBlue4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x))));
    reference::swapRow(in + x, out + x, width - x);
}

template<bool fromRgba>
void overRowSse2(const uint32_t *in, uint32_t *out, int width, const uint32_t *ground)
{
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x));
        if constexpr (fromRgba)
            p = swapRedBlue4(p);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                         over4(p, _mm_loadu_si128(reinterpret_cast<const __m128i *>(ground + x))));
    }
    reference::overRow(fromRgba, in + x, out + x, width - x, ground + x);
}

} // namespace
#endif

void swapRedBlueRow(Kernels level, const uint32_t *in, uint32_t *out, int width)
{
    if (level == Kernels::Plain) {
        reference::swapRow(in, out, width);
        return;
    }
#if HWY_ARCH_X86
    if (level == Kernels::Sse2) {
        swapRowSse2(in, out, width);
        return;
    }
#endif
    targetFor(HWY_DISPATCH_TABLE(SwapRow), level)(in, out, width);
}

void overGroundRow(Kernels level, bool fromRgba, const uint32_t *in, uint32_t *out, int width,
                   const uint32_t *ground)
{
    if (level == Kernels::Plain) {
        reference::overRow(fromRgba, in, out, width, ground);
        return;
    }
#if HWY_ARCH_X86
    if (level == Kernels::Sse2) {
        (fromRgba ? overRowSse2<true> : overRowSse2<false>)(in, out, width, ground);
        return;
    }
#endif
    targetFor(fromRgba ? HWY_DISPATCH_TABLE(SwapOverRow) : HWY_DISPATCH_TABLE(OverRow), level)(in, out, width,
                                                                                               ground);
}

} // namespace lustrava::kernels
#endif
