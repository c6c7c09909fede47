#include "PngDeflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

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

// Filtered rows are mostly small residuals with few repeats a general matcher would find, and long runs
// of zeros where a picture is flat or transparent. So a band is coded as literals and runs of zeros
// only (a zero, then copies of the byte before it), with one Huffman code made from the band's own
// counts: no hash chains, and every step branch-light.

// A zero run this long or longer is coded as a copy; shorter ones cost less as literals.
constexpr qsizetype shortestRun = 8;
constexpr int longestCopy = 258;

struct Run
{
    uint32_t start;
    uint32_t length;
};

// The first run of shortestRun zeros at or after from, or size.
qsizetype nextRun(const uint8_t *raw, qsizetype from, qsizetype size)
{
    qsizetype i = from;
#ifdef __SSE2__
    static_assert(shortestRun == 8);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 64 <= size; i += 64 - shortestRun + 1) {
        uint64_t mask = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(raw + i + 16 * k));
            mask |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))) << (16 * k);
        }
        // Bit j stays set when the eight bytes from j are all zero.
        mask &= mask >> 1;
        mask &= mask >> 2;
        mask &= mask >> 4;
        mask &= ~uint64_t(0) >> (shortestRun - 1);
        if (mask)
            return i + __builtin_ctzll(mask);
    }
#endif
    for (qsizetype zeros = 0; i < size; ++i) {
        zeros = raw[i] == 0 ? zeros + 1 : 0;
        if (zeros == shortestRun)
            return i + 1 - shortestRun;
    }
    return size;
}

qsizetype runEnd(const uint8_t *raw, qsizetype from, qsizetype size)
{
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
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

// The band's byte counts estimated from 64 bytes of every 256: residuals are spread alike all over a
// band, and a quarter of the counting costs a quarter of the time for codes a few bytes longer. Every
// byte value gets a code, seen in the sample or not.
void countBytes(const uint8_t *p, qsizetype n, uint64_t *counts)
{
    constexpr qsizetype block = 64, every = 256;
    // Eight tables, so that runs of one byte value do not wait on one counter.
    uint32_t part[8][256] = {};
    qsizetype sampled = 0;
    for (qsizetype at = 0; at < n; at += every) {
        const qsizetype end = std::min(n, at + block);
        qsizetype i = at;
        for (; i + 8 <= end; i += 8) {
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
        for (; i < end; ++i)
            ++part[0][p[i]];
        sampled += end - at;
    }
    for (int b = 0; b < 256; ++b) {
        uint64_t sum = 0;
        for (int k = 0; k < 8; ++k)
            sum += part[k][b];
        counts[b] = sum * uint64_t(n) / uint64_t(std::max<qsizetype>(sampled, 1)) + 1;
    }
}

// Deflate's length symbols (257 and up) for copies of 3 to 258 bytes.
int lengthSymbol(int length)
{
    static const struct Table
    {
        uint16_t symbol[259] = {};
        Table()
        {
            static const int base[29] = { 3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
            for (int s = 0; s < 29; ++s)
                for (int l = base[s]; l < (s == 28 ? 259 : base[s + 1]); ++l)
                    symbol[l] = uint16_t(257 + s);
        }
    } table;
    return table.symbol[length];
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
    unsigned longestLiteral;
};

void makeCodes(const isal_hufftables &table, Codes &codes)
{
    codes.longestLiteral = 0;
    for (int b = 0; b < 256; ++b) {
        codes.literal[b] = uint32_t(table.lit_table[b]) << 5 | table.lit_table_sizes[b];
        codes.longestLiteral = std::max<unsigned>(codes.longestLiteral, table.lit_table_sizes[b]);
    }
    codes.end = table.lit_table[256];
    codes.endLength = table.lit_table_sizes[256];
    const uint32_t distance = table.dist_table[0];
    for (int l = 3; l <= longestCopy; ++l) {
        const uint32_t length = table.len_table[l - 3];
        const unsigned lengthBits = length & 31;
        codes.copy[l] = uint64_t(length >> 5) | uint64_t(distance >> 5) << lengthBits;
        codes.copyLength[l] = lengthBits + (distance & 31);
    }
}

// Three codes of at most 15 bits fit beside the 7 bits a flush leaves, four when none is over 14.
template<int group>
[[gnu::always_inline]] inline void putLiteralGroups(BitWriter &writer, const Codes &codes, const uint8_t *p,
                                                    qsizetype n)
{
    static_assert(group == 3 || group == 4);
    // The writer in registers: its stores could otherwise alias the output.
    uint8_t *out = writer.out;
    uint64_t bits = writer.bits;
    unsigned count = writer.count;
    const uint32_t *literal = codes.literal;
    qsizetype i = 0;
    for (; i + group <= n; i += group) {
        // The group's codes are joined first, apart from the writer's chain of dependent steps.
        const uint32_t a = literal[p[i]], b = literal[p[i + 1]], c = literal[p[i + 2]];
        const uint32_t d = group == 4 ? literal[p[i + 3]] : 0;
        const unsigned la = a & 31, lab = la + (b & 31), labc = lab + (c & 31);
        const uint64_t joined
            = uint64_t(a >> 5) | uint64_t(b >> 5) << la | uint64_t(c >> 5) << lab | uint64_t(d >> 5) << labc;
        bits |= joined << count;
        count += labc + (d & 31);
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

template<int group>
void putLiteralsPlain(BitWriter &writer, const Codes &codes, const uint8_t *p, qsizetype n)
{
    putLiteralGroups<group>(writer, codes, p, n);
}

#ifdef __x86_64__
// Shifts by a register's count take one step instead of three where the processor has them.
template<int group>
[[gnu::target("bmi2")]] void putLiteralsBmi2(BitWriter &writer, const Codes &codes, const uint8_t *p,
                                             qsizetype n)
{
    putLiteralGroups<group>(writer, codes, p, n);
}
#endif

void putLiterals(BitWriter &writer, const Codes &codes, const uint8_t *p, qsizetype n)
{
#ifdef __x86_64__
    static const bool bmi2 = __builtin_cpu_supports("bmi2");
    if (bmi2) {
        if (codes.longestLiteral <= 14)
            putLiteralsBmi2<4>(writer, codes, p, n);
        else
            putLiteralsBmi2<3>(writer, codes, p, n);
        return;
    }
#endif
    if (codes.longestLiteral <= 14)
        putLiteralsPlain<4>(writer, codes, p, n);
    else
        putLiteralsPlain<3>(writer, codes, p, n);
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
    thread_local isal_huff_histogram histogram;
    thread_local isal_hufftables table;
    Codes codes;
    findRuns(raw, size, runs);

    std::memset(&histogram, 0, sizeof histogram);
    uint64_t *counts = histogram.lit_len_histogram;
    countBytes(raw, size, counts);
    uint64_t zerosInRuns = 0;
    for (const Run &run : runs) {
        zerosInRuns += run.length - 1;
        splitRun(
            run.length - 1,
            [&](int piece) {
                ++counts[lengthSymbol(piece)];
                ++histogram.dist_histogram[0];
            },
            [&] { ++counts[0]; });
    }
    counts[0] = std::max<uint64_t>(counts[0], zerosInRuns + 1) - zerosInRuns;
    counts[256] = 1;
    // Two distance codes of one bit, a complete code every decoder takes; only distance one is used.
    histogram.dist_histogram[0] = std::max<uint64_t>(histogram.dist_histogram[0], 1);
    histogram.dist_histogram[1] = 1;
    if (isal_create_hufftables_subset(&table, &histogram) != 0)
        return nullptr;
    makeCodes(table, codes);

    // When coding would not save anything, as on noise, the rows are stored as they are.
    uint64_t coded = uint64_t(table.deflate_hdr_count) * 8 + table.deflate_hdr_extra_bits;
    for (int b = 0; b < 256; ++b)
        coded += counts[b] * (codes.literal[b] & 31);
    for (int s = 257; s < 286; ++s)
        if (counts[s])
            for (int l = 3; l <= longestCopy; ++l)
                if (lengthSymbol(l) == s) {
                    coded += counts[s] * codes.copyLength[l]; // extra bits vary within a symbol: bound
                    break;
                }
    const uint64_t stored = uint64_t(size) * 8 + 40 * uint64_t(size / 65535 + 1);
    if (coded >= stored) {
        // Byte-aligned at its end already, so no flush is needed to join the next band.
        putStored(raw, size, last, out);
        return out;
    }

    BitWriter w { out };
    // The header made for these counts, with the last-block bit set on the stream's end.
    for (uint32_t i = 0; i < table.deflate_hdr_count; ++i) {
        const uint8_t byte
            = i == 0 ? uint8_t((table.deflate_hdr[0] & ~1u) | (last ? 1u : 0u)) : table.deflate_hdr[i];
        w.put(byte, 8);
        w.flush();
    }
    if (table.deflate_hdr_extra_bits) {
        const uint8_t byte = table.deflate_hdr[table.deflate_hdr_count];
        w.put(byte & ((1u << table.deflate_hdr_extra_bits) - 1), table.deflate_hdr_extra_bits);
    }
    w.flush();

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

namespace {

qsizetype deflateBound(qsizetype size)
{
    // The codes come from estimated counts, so the choice of stored blocks is an estimate too: a literal's
    // code is at most 15 bits, a copy's at most 35 for three bytes or more. Room for the header, the
    // flush and the writer's last whole word besides.
    return 2 * size + 1024;
}

} // namespace

bool deflateBand(const uint8_t *raw, qsizetype size, bool first, bool last, Band &band)
{
    // Length and type, the stream's header in the first band, and the CRC after the data. The chunk is
    // made in a buffer the thread keeps, so that only its compressed size is ever newly allocated.
    const qsizetype head = 8 + (first ? 2 : 0);
    thread_local std::vector<uint8_t> scratch;
    const size_t needed = size_t(head + deflateBound(size) + 4);
    if (scratch.size() < needed)
        scratch.resize(needed);
    uint8_t *chunk = scratch.data();
    std::memcpy(chunk + 4, "IDAT", 4);
    if (first) {
        // CMF: deflate with a 32 KiB window; FLG: the fastest effort, made a multiple of 31 by FCHECK.
        chunk[8] = 0x78;
        chunk[9] = 0x01;
    }
    const uint8_t *end = deflateRows(raw, size, last, chunk + head);
    if (!end)
        return false;
    const qsizetype dataSize = end - (chunk + 8);
    putUint32(chunk, uint32_t(dataSize));
    putUint32(chunk + 8 + dataSize, chunkCrc(chunk + 4, 4 + dataSize));
    band.chunk.assign(chunk, chunk + 12 + dataSize);
    band.adler = isal_adler32(1, raw, uint64_t(size));
    band.rawSize = size;
    return true;
}

} // namespace lustrava::PngDeflate
