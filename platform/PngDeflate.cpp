#include "PngDeflate.h"

#include "Kernels.h"
#include "ZeroRunDeflate.h"

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace lustrava::PngDeflate {

void putUint32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t chunkCrc(const uint8_t *typeAndData, qsizetype size)
{
    return crc32_gzip_refl(0, typeAndData, uint64_t(size));
}

namespace {

constexpr uint32_t adlerBase = 65521;

#ifdef __SSE2__
// GCC 12 takes the placeholders of its own 512-bit intrinsics for uninitialised values when they are
// enabled per function.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")]] inline uint64_t laneSum(__m512i v)
{
    uint64_t lanes[8];
    _mm512_storeu_si512(lanes, v);
    uint64_t sum = 0;
    for (uint64_t lane : lanes)
        sum += lane;
    return sum;
}

// 64 bytes a step. Of a stretch of n bytes from sums (a, b), a grows by the bytes' sum and b by n a and
// each byte times its distance from the stretch's end: within its 64 bytes (64 down to 1, multiplied
// and added in pairs of lanes) and 64 for every whole step after it, which the running sum of the
// steps before each step counts. A stretch is short enough that no lane overflows before the modulo.
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")]] uint32_t
adlerAvx512(uint32_t adler, const uint8_t *&p, qsizetype &size)
{
    constexpr qsizetype stretch = 86 * 64; // the most whole steps in 5552 bytes, zlib's bound
    uint32_t a = adler & 0xffff, b = adler >> 16;
    alignas(64) int8_t weights[64];
    for (int k = 0; k < 64; ++k)
        weights[k] = int8_t(64 - k);
    const __m512i weight = _mm512_load_si512(weights), ones = _mm512_set1_epi16(1);
    const __m512i zero = _mm512_setzero_si512();
    while (size >= 64) {
        const qsizetype n = std::min(size, stretch) & ~qsizetype(63);
        __m512i sums = zero, before = zero, weighted = zero;
        for (qsizetype i = 0; i < n; i += 64) {
            const __m512i v = _mm512_loadu_si512(p + i);
            before = _mm512_add_epi64(before, sums);
            sums = _mm512_add_epi64(sums, _mm512_sad_epu8(v, zero));
            weighted = _mm512_add_epi32(weighted, _mm512_madd_epi16(_mm512_maddubs_epi16(v, weight), ones));
        }
        const uint64_t total = laneSum(sums);
        alignas(64) uint32_t lanes[16];
        _mm512_store_si512(lanes, weighted);
        uint64_t within = 0;
        for (uint32_t lane : lanes)
            within += lane;
        b = uint32_t((b + uint64_t(n) * a + 64 * laneSum(before) + within) % adlerBase);
        a = uint32_t((a + total) % adlerBase);
        p += n;
        size -= n;
    }
    return b << 16 | a;
}
#pragma GCC diagnostic pop
#endif

} // namespace

uint32_t adler32(uint32_t adler, const uint8_t *raw, qsizetype size)
{
#ifdef __SSE2__
    // The vector code leaves the last bytes under 64.
    if (activeKernels() >= Kernels::Avx512)
        adler = adlerAvx512(adler, raw, size);
#endif
    return size > 0 ? isal_adler32(adler, raw, uint64_t(size)) : adler;
}

bool deflateBand(const uint8_t *raw, qsizetype size, uint32_t adler, bool first, bool last, Band &band)
{
    try {
        // Length and type, the stream's header in the first band, and the CRC after the data. The chunk
        // is made in a buffer the thread keeps, so that only its compressed size is ever newly allocated.
        const qsizetype head = 8 + (first ? 2 : 0);
        thread_local std::vector<uint8_t> scratch;
        const size_t needed = size_t(head + ZeroRunDeflate::bound(size) + 4);
        if (scratch.size() < needed)
            scratch.resize(needed);
        uint8_t *chunk = scratch.data();
        std::memcpy(chunk + 4, "IDAT", 4);
        if (first) {
            // CMF: deflate with a 32 KiB window; FLG: the fastest effort, made a multiple of 31 by FCHECK.
            chunk[8] = 0x78;
            chunk[9] = 0x01;
        }
        const uint8_t *end = ZeroRunDeflate::deflate(raw, size, last, chunk + head);
        const qsizetype dataSize = end - (chunk + 8);
        putUint32(chunk, uint32_t(dataSize));
        putUint32(chunk + 8 + dataSize, chunkCrc(chunk + 4, 4 + dataSize));
        band.chunk.assign(chunk, chunk + 12 + dataSize);
    } catch (const std::bad_alloc &) {
        return false;
    }
    band.adler = adler;
    band.rawSize = size;
    return true;
}

} // namespace lustrava::PngDeflate