#include "ZeroRunDeflate.h"

#include "HuffmanCode.h"
#include "Kernels.h"

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

namespace lustrava::ZeroRunDeflate {

namespace {

// Filtered rows are mostly small residuals with few repeats a general matcher would find, and long runs
// of zeros where a picture is flat or transparent. So a band is coded as literals and runs of zeros
// only (a zero, then copies of the byte before it), with one Huffman code made from the band's own
// counts: no hash chains, and every step branch-light.

// A zero run this long or longer is coded as a copy. Shorter ones cost hardly more as literals, and as
// copies they would cut the stretches of literals short (measured on photos and flat pictures: 8 and 12
// make files no smaller, 6 larger).
constexpr qsizetype shortestRun = 16;
constexpr int longestCopy = 258;

struct Run
{
    uint32_t start;
    uint32_t length;
};

// Bit j set where the sixteen bytes from j on are all zero; the top fifteen bits are left clear.
inline uint64_t runStarts(uint64_t zeros)
{
    static_assert(shortestRun == 16);
    zeros &= zeros >> 1;
    zeros &= zeros >> 2;
    zeros &= zeros >> 4;
    zeros &= zeros >> 8;
    return zeros & ~uint64_t(0) >> (shortestRun - 1);
}

#ifdef __SSE2__
// The run's start, or -1 with i where the last 64 bytes begin.
[[gnu::target("avx2")]] qsizetype nextRunAvx2(const uint8_t *raw, qsizetype &i, qsizetype size)
{
    const __m256i zero = _mm256_setzero_si256();
    for (; i + 64 <= size; i += 64 - shortestRun + 1) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(raw + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(raw + i + 32));
        const uint64_t zeros = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, zero))))
            | uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, zero)))) << 32;
        if (const uint64_t starts = runStarts(zeros))
            return i + __builtin_ctzll(starts);
    }
    return -1;
}

// The same with one 64-byte compare a step.
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")]] qsizetype nextRunAvx512(const uint8_t *raw,
                                                                                qsizetype &i, qsizetype size)
{
    for (; i + 64 <= size; i += 64 - shortestRun + 1) {
        const __m512i v = _mm512_loadu_si512(raw + i);
        if (const uint64_t starts = runStarts(_mm512_testn_epi8_mask(v, v)))
            return i + __builtin_ctzll(starts);
    }
    return -1;
}

bool hasAvx2()
{
    return activeKernels() >= Kernels::Avx2;
}

bool hasAvx512()
{
    return activeKernels() >= Kernels::Avx512;
}

bool hasSse2()
{
    return activeKernels() >= Kernels::Sse2;
}
#endif

// The first run of shortestRun zeros at or after from, or size.
qsizetype nextRun(const uint8_t *raw, qsizetype from, qsizetype size)
{
    qsizetype i = from;
#ifdef __SSE2__
    if (hasAvx512()) {
        if (const qsizetype start = nextRunAvx512(raw, i, size); start >= 0)
            return start;
    } else if (hasAvx2()) {
        if (const qsizetype start = nextRunAvx2(raw, i, size); start >= 0)
            return start;
    }
    const __m128i zero = _mm_setzero_si128();
    const bool sse2 = hasSse2();
    for (; sse2 && i + 64 <= size; i += 64 - shortestRun + 1) {
        uint64_t zeros = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(raw + i + 16 * k));
            zeros |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))) << (16 * k);
        }
        if (const uint64_t starts = runStarts(zeros))
            return i + __builtin_ctzll(starts);
    }
#endif
    for (qsizetype zeros = 0; i < size; ++i) {
        zeros = raw[i] == 0 ? zeros + 1 : 0;
        if (zeros == shortestRun)
            return i + 1 - shortestRun;
    }
    return size;
}

#ifdef __SSE2__
// Skips whole zero stretches of 64 bytes; the rest is the caller's.
[[gnu::target("avx2")]] qsizetype zerosAvx2(const uint8_t *raw, qsizetype i, qsizetype size)
{
    for (; i + 64 <= size; i += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(raw + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(raw + i + 32));
        const __m256i any = _mm256_or_si256(low, high);
        if (!_mm256_testz_si256(any, any))
            break;
    }
    return i;
}
#endif

qsizetype runEnd(const uint8_t *raw, qsizetype from, qsizetype size)
{
    qsizetype i = from;
#ifdef __SSE2__
    if (hasAvx2())
        i = zerosAvx2(raw, i, size);
    const __m128i zero = _mm_setzero_si128();
    const bool sse2 = hasSse2();
    for (; sse2 && i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(raw + i));
        const uint32_t nonZero = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xffffu;
        if (nonZero)
            return i + __builtin_ctz(nonZero);
    }
#endif
    while (i < size && raw[i] == 0)
        ++i;
    return i;
}

// The runs of the band, each coded as a literal zero and copies of distance one.
void findRuns(const uint8_t *raw, qsizetype size, std::vector<Run> &runs)
{
    runs.clear();
    for (qsizetype i = nextRun(raw, 0, size); i < size; i = nextRun(raw, i, size)) {
        const qsizetype end = runEnd(raw, i + shortestRun, size);
        runs.push_back({ uint32_t(i), uint32_t(end - i) });
        i = end;
    }
}

// Copies a run's bytes after its literal zero in pieces of at most 258; a remainder under 3 bytes goes
// as literal zeros.
template<typename Copy, typename Literal>
void splitRun(qsizetype copied, Copy copy, Literal literal)
{
    while (copied >= 3) {
        // Leave either nothing or at least three for the next piece.
        qsizetype piece = std::min<qsizetype>(copied, longestCopy);
        if (copied - piece > 0 && copied - piece < 3)
            piece -= 3;
        copy(int(piece));
        copied -= piece;
    }
    for (; copied > 0; --copied)
        literal();
}

// Counts bytes into eight tables, so that runs of one byte value do not wait on one counter.
struct Tally
{
    uint32_t part[8][256] = {};

    void add(const uint8_t *p, qsizetype n)
    {
        qsizetype i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, p + i, 8);
            ++part[0][v & 0xff];
            ++part[1][(v >> 8) & 0xff];
            ++part[2][(v >> 16) & 0xff];
            ++part[3][(v >> 24) & 0xff];
            ++part[4][(v >> 32) & 0xff];
            ++part[5][(v >> 40) & 0xff];
            ++part[6][(v >> 48) & 0xff];
            ++part[7][v >> 56];
        }
        for (; i < n; ++i)
            ++part[0][p[i]];
    }
    uint64_t count(int b) const
    {
        uint64_t sum = 0;
        for (int k = 0; k < 8; ++k)
            sum += part[k][b];
        return sum;
    }
};

// The band's byte counts estimated from 64 bytes of every 1024: residuals are spread alike all over a
// band, and counting a sixteenth of it costs a sixteenth of the time for codes hardly longer. Bands
// under 512 KiB are sampled twice as densely, so that a sample is never too small to tell noise, which
// is stored, from residuals. Every byte value gets a code, seen in the sample or not.
void sampleBytes(const uint8_t *p, qsizetype n, uint64_t *counts)
{
    constexpr qsizetype block = 64;
    const qsizetype every = n >= (qsizetype(512) << 10) ? 1024 : 512;
    Tally tally;
    qsizetype sampled = 0;
    for (qsizetype at = 0; at < n; at += every) {
        const qsizetype end = std::min(n, at + block);
        tally.add(p + at, end - at);
        sampled += end - at;
    }
    for (int b = 0; b < 256; ++b)
        counts[b] = tally.count(b) * uint64_t(n) / uint64_t(std::max<qsizetype>(sampled, 1)) + 1;
}

// The literals' counts exactly, for a band that is mostly runs (a flat picture's), where a sample would
// miss the few literals there are, at no more cost than the sample.
void countLiterals(const uint8_t *p, qsizetype n, const std::vector<Run> &runs, uint64_t *counts)
{
    Tally tally;
    qsizetype at = 0;
    for (const Run &run : runs) {
        tally.add(p + at, qsizetype(run.start) + 1 - at);
        at = qsizetype(run.start) + run.length;
    }
    tally.add(p + at, n - at);
    for (int b = 0; b < 256; ++b)
        counts[b] = tally.count(b) + 1;
}

// Deflate's length symbols (257 and up) for copies of 3 to 258 bytes, with their extra bits.
struct LengthSymbols
{
    uint16_t symbol[259] = {};
    uint8_t extraBits[259] = {};
    uint16_t extra[259] = {};
    LengthSymbols()
    {
        static const int base[29] = { 3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
        static const int bits[29]
            = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
        for (int s = 0; s < 29; ++s)
            for (int l = base[s]; l < (s == 28 ? 259 : base[s + 1]); ++l) {
                symbol[l] = uint16_t(257 + s);
                extraBits[l] = uint8_t(bits[s]);
                extra[l] = uint16_t(l - base[s]);
            }
    }
};

const LengthSymbols &lengthSymbols()
{
    static const LengthSymbols table;
    return table;
}

int lengthSymbol(int length)
{
    return lengthSymbols().symbol[length];
}

// Bits written least significant first. Up to 56 bits may be put between two flushes.
struct BitWriter
{
    uint8_t *out;
    uint64_t bits = 0;
    unsigned count = 0;

    void put(uint64_t code, unsigned length)
    {
        bits |= code << count;
        count += length;
    }
    void flush()
    {
        std::memcpy(out, &bits, 8);
        out += count >> 3;
        bits = (count & ~7u) == 64 ? 0 : bits >> (count & ~7u);
        count &= 7;
    }
    // Pads to the byte; returns the end of the written bytes.
    uint8_t *finish()
    {
        flush();
        if (count) {
            *out++ = uint8_t(bits);
            bits = 0;
            count = 0;
        }
        return out;
    }
};

// The codes of one band: a literal's entry is its code above its length in the low 5 bits; a copy's is
// the length code, its extra bits and the distance code together.
struct Codes
{
    uint32_t literal[256];
    uint64_t copy[259];
    uint32_t copyLength[259];
    uint32_t end;
    unsigned endLength;
    const uint64_t *pairs = nullptr;
    // The literals' lengths and their codes' low and high bytes, for lookups of 64 bytes at once.
    alignas(64) uint8_t lengthBytes[256];
    alignas(64) uint8_t lowBytes[256];
    alignas(64) uint8_t highBytes[256];
};

constexpr int literalSymbols = 286;
// Deflate's longest. Four literals go between two flushes of the writer unless rare codes of 15 bits
// make them longer than 56 bits; a limit of 14 would make files 0.3 % larger to spare that test.
constexpr int longestCode = 15;

// Distance one is the only one used; two codes of one bit make a complete code every decoder takes.
constexpr int distanceCodes = 2;

void makeCodes(const uint8_t *lengths, Codes &codes)
{
    uint16_t code[literalSymbols];
    HuffmanCode::canonicalCodes(lengths, literalSymbols, code);
    for (int b = 0; b < 256; ++b) {
        codes.literal[b] = uint32_t(code[b]) << 5 | lengths[b];
        codes.lengthBytes[b] = lengths[b];
        codes.lowBytes[b] = uint8_t(code[b]);
        codes.highBytes[b] = uint8_t(code[b] >> 8);
    }
    codes.end = code[256];
    codes.endLength = lengths[256];
    const LengthSymbols &symbols = lengthSymbols();
    for (int l = 3; l <= longestCopy; ++l) {
        const int s = symbols.symbol[l];
        const unsigned lengthBits = lengths[s] + symbols.extraBits[l];
        // The distance code of distance one is the first of two one-bit codes: a zero bit.
        codes.copy[l] = uint64_t(code[s]) | uint64_t(symbols.extra[l]) << lengths[s];
        codes.copyLength[l] = lengthBits + 1;
    }
}

// The dynamic block's header: its type, then the code lengths of both codes, themselves coded with
// runs (16 repeats the last length, 17 and 18 are runs of zeros) and a code of their own.
struct Header
{
    struct Step
    {
        uint8_t symbol, extra, extraBits;
    };
    Step steps[literalSymbols + distanceCodes];
    int stepCount = 0;
    int literalCount = 257;
    uint8_t lengths[19] = {};
    uint16_t codes[19] = {};
    int lengthCount = 4;
    uint64_t bits = 0;

    static constexpr uint8_t order[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

    explicit Header(const uint8_t *literalLengths)
    {
        literalCount = literalSymbols;
        while (literalCount > 257 && literalLengths[literalCount - 1] == 0)
            --literalCount;
        uint8_t all[literalSymbols + distanceCodes];
        std::memcpy(all, literalLengths, size_t(literalCount));
        all[literalCount] = all[literalCount + 1] = 1;
        const int total = literalCount + distanceCodes;
        uint64_t counts[19] = {};
        for (int i = 0; i < total;) {
            const uint8_t length = all[i];
            int same = 1;
            while (i + same < total && all[i + same] == length)
                ++same;
            if (length == 0 && same >= 11) {
                same = std::min(same, 138);
                steps[stepCount++] = { 18, uint8_t(same - 11), 7 };
            } else if (length == 0 && same >= 3) {
                same = std::min(same, 10);
                steps[stepCount++] = { 17, uint8_t(same - 3), 3 };
            } else if (length != 0 && i > 0 && all[i - 1] == length && same >= 3) {
                same = std::min(same, 6);
                steps[stepCount++] = { 16, uint8_t(same - 3), 2 };
            } else {
                same = 1;
                steps[stepCount++] = { length, 0, 0 };
            }
            ++counts[steps[stepCount - 1].symbol];
            i += same;
        }
        HuffmanCode::codeLengths(counts, 19, 7, lengths);
        HuffmanCode::canonicalCodes(lengths, 19, codes);
        for (int k = 0; k < 19; ++k)
            if (lengths[order[k]])
                lengthCount = std::max(lengthCount, k + 1);
        bits = 3 + 5 + 5 + 4 + 3 * uint64_t(lengthCount);
        for (int k = 0; k < stepCount; ++k)
            bits += lengths[steps[k].symbol] + steps[k].extraBits;
    }

    void write(BitWriter &w, bool last) const
    {
        w.put(last ? 1 : 0, 1);
        w.put(2, 2);
        w.put(unsigned(literalCount - 257), 5);
        w.put(distanceCodes - 1, 5);
        w.put(unsigned(lengthCount - 4), 4);
        w.flush();
        for (int k = 0; k < lengthCount; ++k) {
            w.put(lengths[order[k]], 3);
            w.flush();
        }
        for (int k = 0; k < stepCount; ++k) {
            const Step &step = steps[k];
            w.put(codes[step.symbol], lengths[step.symbol]);
            w.put(step.extra, step.extraBits);
            w.flush();
        }
    }
};

// Four codes fit beside the 7 bits a flush leaves, mostly. With pairs, a code and its length
// for every two bytes (a 512 KiB table, worth making for a band of many literals), it takes two lookups.
template<bool pairs>
[[gnu::always_inline]] inline void putLiteralGroups(BitWriter &writer, const Codes &codes, const uint8_t *p,
                                                    qsizetype n)
{
    static_assert(longestCode <= 15);
    // The writer in registers: its stores could otherwise alias the output.
    uint8_t *out = writer.out;
    uint64_t bits = writer.bits;
    unsigned count = writer.count;
    const uint32_t *literal = codes.literal;
    const uint64_t *pair = codes.pairs;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        // The group's codes are joined first, apart from the writer's chain of dependent steps.
        uint64_t joined;
        unsigned length;
        if constexpr (pairs) {
            uint32_t four;
            std::memcpy(&four, p + i, 4);
            const uint64_t low = pair[four & 0xffff], high = pair[four >> 16];
            const unsigned lowLength = unsigned(low >> 32);
            joined = uint32_t(low) | uint64_t(uint32_t(high)) << lowLength;
            length = lowLength + unsigned(high >> 32);
        } else {
            const uint32_t a = literal[p[i]], b = literal[p[i + 1]], c = literal[p[i + 2]],
                           d = literal[p[i + 3]];
            const unsigned la = a & 31, lab = la + (b & 31), labc = lab + (c & 31);
            joined = uint64_t(a >> 5) | uint64_t(b >> 5) << la | uint64_t(c >> 5) << lab
                | uint64_t(d >> 5) << labc;
            length = labc + (d & 31);
        }
        if (length > 56) [[unlikely]] {
            // Only rare codes of 15 bits make a group this long: its codes go one at a time.
            for (int k = 0; k < 4; ++k) {
                const uint32_t e = literal[p[i + k]];
                bits |= uint64_t(e >> 5) << count;
                count += e & 31;
                std::memcpy(out, &bits, 8);
                out += count >> 3;
                bits >>= count & ~7u;
                count &= 7;
            }
            continue;
        }
        bits |= joined << count;
        count += length;
        std::memcpy(out, &bits, 8);
        out += count >> 3;
        bits >>= count & ~7u;
        count &= 7;
    }
    writer.out = out;
    writer.bits = bits;
    writer.count = count;
    for (; i < n; ++i) {
        const uint32_t e = literal[p[i]];
        writer.put(e >> 5, e & 31);
        writer.flush();
    }
}

template<bool pairs>
void putLiteralsPlain(BitWriter &writer, const Codes &codes, const uint8_t *p, qsizetype n)
{
    putLiteralGroups<pairs>(writer, codes, p, n);
}

#ifdef __x86_64__
// Shifts by a register's count take one step instead of three where the processor has them.
template<bool pairs>
[[gnu::target("bmi2")]] void putLiteralsBmi2(BitWriter &writer, const Codes &codes, const uint8_t *p,
                                             qsizetype n)
{
    putLiteralGroups<pairs>(writer, codes, p, n);
}
#endif

#ifdef __SSE2__
// GCC 12 takes the placeholders of its own 512-bit intrinsics for uninitialised values when they are
// enabled per function.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define LUSTRAVA_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")

// The byte's entry of a table of 256 held in four registers.
[[LUSTRAVA_AVX512]] inline __m512i lookup(const __m512i table[4], __m512i v, __mmask64 high)
{
    return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(table[0], v, table[1]),
                                  _mm512_permutex2var_epi8(table[2], v, table[3]));
}

// Two codes of the lanes' halves joined in the lanes, the first one low, and their joined lengths: for
// 16-bit codes in 32-bit lanes and 32-bit ones in 64-bit lanes.
[[LUSTRAVA_AVX512]] inline __m512i joinHalves32(__m512i code, __m512i length)
{
    const __m512i low = _mm512_set1_epi32(0xffff);
    const __m512i shifted = _mm512_sllv_epi32(_mm512_srli_epi32(code, 16), _mm512_and_si512(length, low));
    return _mm512_ternarylogic_epi32(code, low, shifted, 0xea);
}

[[LUSTRAVA_AVX512]] inline __m512i joinHalves64(__m512i code, __m512i length)
{
    const __m512i low = _mm512_set1_epi64(0xffffffff);
    const __m512i shifted = _mm512_sllv_epi64(_mm512_srli_epi64(code, 32), _mm512_and_si512(length, low));
    return _mm512_ternarylogic_epi64(code, low, shifted, 0xea);
}

// Sixteen groups of four codes, made a block ahead of the writer: the writer's loads would wait for
// the vector stores of a block made just before.
struct Block
{
    alignas(64) uint64_t joined[16];
    alignas(64) uint32_t lengths[16];
    // The same codes in eights, when every eight fits one step, as they do on most rows.
    alignas(64) uint64_t joined8[8];
    alignas(64) uint64_t lengths8[8];
    bool tooLong, eights;
};

// The literals' tables in registers, and the constants that join their codes.
struct LiteralTables
{
    __m512i length[4], low[4], high[4];
    __m512i firstHalf, secondHalf;
    __m512i evens, odds, evens32, odds32;
};

[[LUSTRAVA_AVX512]] inline void makeBlock(const LiteralTables &t, const uint8_t *q, Block &block)
{
    const __m512i ones8 = _mm512_set1_epi8(1), ones16 = _mm512_set1_epi16(1);
    const __m512i v = _mm512_loadu_si512(q);
    const __mmask64 high = _mm512_movepi8_mask(v);
    const __m512i length8 = lookup(t.length, v, high);
    const __m512i low8 = lookup(t.low, v, high), high8 = lookup(t.high, v, high);
    const __m512i length4 = _mm512_madd_epi16(_mm512_maddubs_epi16(length8, ones8), ones16);
    __m512i code64[2];
    for (int half = 0; half < 2; ++half) {
        // A code's two bytes side by side in 16-bit lanes.
        const __m512i code16 = _mm512_permutex2var_epi8(low8, half ? t.secondHalf : t.firstHalf, high8);
        const __m512i length16 = _mm512_cvtepu8_epi16(half ? _mm512_extracti64x4_epi64(length8, 1)
                                                           : _mm512_castsi512_si256(length8));
        const __m512i code32 = joinHalves32(code16, length16);
        const __m512i length32 = _mm512_madd_epi16(length16, ones16);
        code64[half] = joinHalves64(code32, length32);
    }
    const __m512i longest = _mm512_set1_epi32(56);
    block.tooLong = _mm512_cmpgt_epu32_mask(length4, longest) != 0;
    // Fours side by side joined: a shift of 64 or more leaves nothing, and such an eight is too long anyway.
    const __m512i evens = _mm512_permutex2var_epi64(code64[0], t.evens, code64[1]);
    const __m512i odds = _mm512_permutex2var_epi64(code64[0], t.odds, code64[1]);
    const __m512i evenLengths
        = _mm512_cvtepu32_epi64(_mm512_castsi512_si256(_mm512_permutexvar_epi32(t.evens32, length4)));
    const __m512i oddLengths
        = _mm512_cvtepu32_epi64(_mm512_castsi512_si256(_mm512_permutexvar_epi32(t.odds32, length4)));
    const __m512i length8s = _mm512_add_epi64(evenLengths, oddLengths);
    _mm512_store_si512(block.joined8, _mm512_or_si512(evens, _mm512_sllv_epi64(odds, evenLengths)));
    _mm512_store_si512(block.lengths8, length8s);
    block.eights = _mm512_cmpgt_epu64_mask(length8s, _mm512_set1_epi64(56)) == 0;
    // The fours only for the writer's slower ways.
    if (!block.eights) {
        _mm512_store_si512(block.joined, code64[0]);
        _mm512_store_si512(block.joined + 8, code64[1]);
        _mm512_store_si512(block.lengths, length4);
    }
}

// The codes of 64 literals at a time are looked up in registers and joined in fours by vector code,
// which leaves the writer one step for every four bytes and no table in memory to wait on.
[[LUSTRAVA_AVX512]] void putLiteralsAvx512(BitWriter &writer, const Codes &codes, const uint8_t *p,
                                           qsizetype n)
{
    LiteralTables tables;
    for (int k = 0; k < 4; ++k) {
        tables.length[k] = _mm512_load_si512(codes.lengthBytes + 64 * k);
        tables.low[k] = _mm512_load_si512(codes.lowBytes + 64 * k);
        tables.high[k] = _mm512_load_si512(codes.highBytes + 64 * k);
    }
    alignas(64) uint8_t interleave[2][64];
    for (int k = 0; k < 32; ++k)
        for (int half = 0; half < 2; ++half) {
            interleave[half][2 * k] = uint8_t(32 * half + k);
            interleave[half][2 * k + 1] = uint8_t(64 + 32 * half + k);
        }
    tables.firstHalf = _mm512_load_si512(interleave[0]);
    tables.secondHalf = _mm512_load_si512(interleave[1]);
    tables.evens = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    tables.odds = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    tables.evens32 = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 0, 0, 0, 0, 0, 0, 0, 0);
    tables.odds32 = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 0, 0, 0, 0, 0, 0, 0, 0);

    uint8_t *out = writer.out;
    uint64_t bits = writer.bits;
    unsigned count = writer.count;
    // Up to 56 bits at once: the whole bytes go out and the rest stays in bits.
    const auto put = [&](uint64_t code, unsigned length) __attribute__((always_inline))
    {
        bits |= code << count;
        count += length;
        std::memcpy(out, &bits, 8);
        out += count >> 3;
        bits >>= count & ~7u;
        count &= 7;
    };
    Block blocks[2];
    const qsizetype whole = n / 64;
    if (whole > 0)
        makeBlock(tables, p, blocks[0]);
    for (qsizetype j = 0; j < whole; ++j) {
        if (j + 1 < whole)
            makeBlock(tables, p + 64 * (j + 1), blocks[(j + 1) & 1]);
        const Block &block = blocks[j & 1];
        if (block.eights) [[likely]] {
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
                put(block.joined8[k], unsigned(block.lengths8[k]));
            continue;
        }
        if (!block.tooLong) {
#pragma GCC unroll 16
            for (int k = 0; k < 16; ++k)
                put(block.joined[k], block.lengths[k]);
            continue;
        }
        // Rare codes of 15 bits make some group too long for one step: those go a code at a time.
        for (int k = 0; k < 16; ++k) {
            if (block.lengths[k] <= 56) {
                put(block.joined[k], block.lengths[k]);
                continue;
            }
            for (int b = 0; b < 4; ++b) {
                const uint32_t e = codes.literal[p[64 * j + 4 * k + b]];
                put(uint64_t(e >> 5), e & 31);
            }
        }
    }
    const qsizetype i = 64 * whole;
    writer.out = out;
    writer.bits = bits;
    writer.count = count;
    putLiteralGroups<false>(writer, codes, p + i, n - i);
}
#pragma GCC diagnostic pop
#endif

bool hasBmi2()
{
#ifdef __x86_64__
    static const bool yes = __builtin_cpu_supports("bmi2");
    return yes;
#else
    return false;
#endif
}

// Whether the literals' codes are looked up 64 at a time in registers.
bool literalsInRegisters()
{
    return activeKernels() >= Kernels::Avx512 && hasBmi2();
}

void putLiterals(BitWriter &writer, const Codes &codes, const uint8_t *p, qsizetype n)
{
#ifdef __SSE2__
    if (literalsInRegisters()) {
        putLiteralsAvx512(writer, codes, p, n);
        return;
    }
#endif
#ifdef __x86_64__
    if (hasBmi2() && hasAvx2()) {
        if (codes.pairs)
            putLiteralsBmi2<true>(writer, codes, p, n);
        else
            putLiteralsBmi2<false>(writer, codes, p, n);
        return;
    }
#endif
    if (codes.pairs)
        putLiteralsPlain<true>(writer, codes, p, n);
    else
        putLiteralsPlain<false>(writer, codes, p, n);
}

// Two bytes' codes, the first byte's in the low bits as a little-endian load reads them, with their
// length above.
struct PairMaker
{
    uint64_t code[256], length[256];
    explicit PairMaker(const Codes &codes)
    {
        for (int b = 0; b < 256; ++b) {
            code[b] = codes.literal[b] >> 5;
            length[b] = codes.literal[b] & 31;
        }
    }
    void row(int second, uint64_t *out) const
    {
        for (int first = 0; first < 256; ++first)
            out[first]
                = (code[first] | code[second] << length[first]) | (length[first] + length[second]) << 32;
    }
#ifdef __SSE2__
    [[gnu::target("avx2")]] void rowAvx2(int second, uint64_t *out) const
    {
        const __m256i secondCode = _mm256_set1_epi64x(int64_t(code[second]));
        const __m256i secondLength = _mm256_set1_epi64x(int64_t(length[second]));
        for (int first = 0; first < 256; first += 4) {
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(code + first));
            const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(length + first));
            const __m256i joined = _mm256_or_si256(c, _mm256_sllv_epi64(secondCode, l));
            const __m256i total = _mm256_slli_epi64(_mm256_add_epi64(l, secondLength), 32);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + first), _mm256_or_si256(joined, total));
        }
    }
#endif
};

void makePairs(Codes &codes, std::vector<uint64_t> &table)
{
    table.resize(size_t(1) << 16);
    const PairMaker maker(codes);
    for (int second = 0; second < 256; ++second) {
        uint64_t *row = table.data() + (size_t(second) << 8);
#ifdef __SSE2__
        if (hasAvx2()) {
            maker.rowAvx2(second, row);
            continue;
        }
#endif
        maker.row(second, row);
    }
    codes.pairs = table.data();
}

void putStored(const uint8_t *raw, qsizetype size, bool last, uint8_t *&out)
{
    // Byte-aligned already: every block before is.
    do {
        const qsizetype n = std::min<qsizetype>(size, 65535);
        const bool final = last && n == size;
        *out++ = final ? 1 : 0;
        const uint16_t length = uint16_t(n), inverse = uint16_t(~length);
        *out++ = uint8_t(length);
        *out++ = uint8_t(length >> 8);
        *out++ = uint8_t(inverse);
        *out++ = uint8_t(inverse >> 8);
        std::memcpy(out, raw, size_t(n));
        out += n;
        raw += n;
        size -= n;
    } while (size > 0);
}

// Writes the band's deflate blocks at out and returns their end. The band starts and ends on a byte:
// all bands but the last end with a sync flush's empty stored block, so that they join into one stream.
uint8_t *deflateRows(const uint8_t *raw, qsizetype size, bool last, uint8_t *out)
{
    thread_local std::vector<Run> runs;
    findRuns(raw, size, runs);

    uint64_t counts[literalSymbols] = {};
    uint64_t zerosInRuns = 0;
    for (const Run &run : runs)
        zerosInRuns += run.length - 1;
    const bool fewLiterals = (uint64_t(size) - zerosInRuns) * 16 <= uint64_t(size);
    if (fewLiterals)
        countLiterals(raw, size, runs, counts);
    else
        sampleBytes(raw, size, counts);
    // The sample counted the runs' zeros too: those go as copies.
    if (!fewLiterals)
        counts[0] = std::max<uint64_t>(counts[0], zerosInRuns + 1) - zerosInRuns;
    for (const Run &run : runs)
        splitRun(
            run.length - 1, [&](int piece) { ++counts[lengthSymbol(piece)]; }, [&] { ++counts[0]; });
    counts[256] = 1;
    uint8_t lengths[literalSymbols];
    HuffmanCode::codeLengths(counts, literalSymbols, longestCode, lengths);
    Codes codes;
    makeCodes(lengths, codes);
    const Header header(lengths);

    // When coding would not save anything, as on noise, the rows are stored as they are. The counts are
    // estimates, so this is one too.
    uint64_t coded = header.bits;
    for (int b = 0; b < 256; ++b)
        coded += counts[b] * lengths[b];
    const LengthSymbols &symbols = lengthSymbols();
    for (int l = 3; l <= longestCopy; ++l)
        if (symbols.symbol[l] != symbols.symbol[l - 1])
            coded += counts[symbols.symbol[l]] * codes.copyLength[l];
    const uint64_t stored = uint64_t(size) * 8 + 40 * uint64_t(size / 65535 + 1);
    if (coded >= stored) {
        // Byte-aligned at its end already, so no flush is needed to join the next band.
        putStored(raw, size, last, out);
        return out;
    }

    if (uint64_t(size) - zerosInRuns > (uint64_t(1) << 18) && !literalsInRegisters()) {
        thread_local std::vector<uint64_t> pairs;
        makePairs(codes, pairs);
    }
    BitWriter w { out };
    header.write(w, last);

    qsizetype at = 0;
    const uint32_t zero = codes.literal[0];
    for (const Run &run : runs) {
        putLiterals(w, codes, raw + at, qsizetype(run.start) - at + 1);
        splitRun(
            run.length - 1,
            [&](int piece) {
                w.put(codes.copy[piece], codes.copyLength[piece]);
                w.flush();
            },
            [&] {
                w.put(zero >> 5, zero & 31);
                w.flush();
            });
        at = qsizetype(run.start) + run.length;
    }
    putLiterals(w, codes, raw + at, size - at);
    w.put(codes.end, codes.endLength);
    if (!last) {
        // A sync flush: an empty stored block, its header's three bits, then its lengths on the byte.
        w.put(0, 3);
        out = w.finish();
        const uint8_t empty[4] = { 0, 0, 0xff, 0xff };
        std::memcpy(out, empty, 4);
        return out + 4;
    }
    return w.finish();
}

} // namespace

qsizetype bound(qsizetype size)
{
    // The codes come from estimated counts, so the choice of stored blocks is an estimate too: a literal's
    // code is at most 15 bits, a copy's at most 21 for three bytes or more. Room for the header, the
    // flush and the writer's last whole word besides.
    return 2 * size + 1024;
}

uint8_t *deflate(const uint8_t *raw, qsizetype size, bool last, uint8_t *out)
{
    return deflateRows(raw, size, last, out);
}

} // namespace lustrava::ZeroRunDeflate
