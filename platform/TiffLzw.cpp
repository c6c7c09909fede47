#include "TiffLzw.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace lustrava::TiffLzw {

namespace {

constexpr uint32_t clearCode = 256, endCode = 257, firstCode = 258;
constexpr uint32_t minBits = 9;
// The table is full, and starts again after a clear code, when the next code would be 4094.
constexpr uint32_t fullCode = 4094;

// The look-up of strings: (prefix code, next byte) to code, one slot for each, over four times the
// codes the table can hold. A slot holds the 20-bit string and its 12-bit code in one word; a new
// string takes the slot of its look-up only when it is empty. A string that found its slot taken is
// not looked up again: where it comes back it is written as the shorter strings it is made of, which
// a reader takes as it takes every code. The stream stays valid LZW, a few percent longer, and every
// byte needs one look-up without a branch. All ones is empty: no string has the prefix 4095.
constexpr int slotBits = 14;
constexpr uint32_t tableSlots = 1u << slotBits;
constexpr uint32_t emptySlot = ~0u;
// Each strip's table in one block for all, at the same distance from the one before.
constexpr size_t tableStride = tableSlots + 16;

inline uint32_t homeSlot(uint32_t key)
{
    return (key * 0x9E3779B1u) >> (32 - slotBits);
}

// The choices of a look-up, made without a branch: as branches they would go wrong on every other
// string. On x86-64 each is a compare and conditional moves on its flags.

// What the slot keeps: a new string only where it was empty.
[[gnu::always_inline]] inline uint32_t kept(uint32_t stored, uint32_t fresh)
{
#if defined(__x86_64__)
    asm("cmp $-1, %[k]\n\tcmove %[f], %[k]" : [k] "+r"(stored) : [f] "r"(fresh) : "cc");
    return stored;
#else
    return stored == emptySlot ? fresh : stored;
#endif
}

// The string goes on as code when the look-up found it (difference, the slot against the string,
// below 4096); else the string in hand is the byte, prefix on entry, and the next code is taken.
[[gnu::always_inline]] inline void settle(uint32_t difference, uint32_t code, uint32_t &prefix,
                                          uint32_t &next)
{
#if defined(__x86_64__)
    asm("cmp $0x1000, %[d]\n\tcmovb %[c], %[p]\n\tsbb $-1, %[n]"
        : [p] "+r"(prefix), [n] "+r"(next)
        : [d] "r"(difference), [c] "r"(code)
        : "cc");
#else
    const bool found = difference < 4096;
    prefix = found ? code : prefix;
    next += found ? 0 : 1;
#endif
}

// Where one strip's parse stands. Each code chosen goes to codes[next], the place of the code the
// reader gives the string after it, so that the codes' place needs no register of its own; a clear
// code moves codes on.
struct Parse
{
    const uint8_t *p = nullptr;
    const uint8_t *end = nullptr;
    uint32_t *entries = nullptr;
    uint16_t *codes = nullptr;
    uint32_t prefix = 0;
    uint32_t next = firstCode;
    // The codes of the strings of zeros, zeroCodes[length], up to longestZeros, made since the last
    // clear code. Runs of zeros, the predictor's output over flat and transparent areas, go along them
    // without a look-up per byte.
    uint32_t longestZeros = 1;
    uint16_t *zeroCodes = nullptr;
};

// A clear code, and an empty table.
[[gnu::always_inline]] inline void restart(uint32_t *entries, uint16_t *&codes, uint32_t &next,
                                           uint32_t &longestZeros)
{
    codes[next] = uint16_t(clearCode);
    codes += next + 1 - firstCode;
    std::fill(entries, entries + tableSlots, emptySlot);
    next = firstCode;
    longestZeros = 1;
}

// One byte: the string goes on, or its code goes out and the longer string gets the next code. The
// choice has no branch, so that the strips' bytes overlap in the processor.
[[gnu::always_inline]] inline void step(uint32_t byte, uint32_t &prefix, uint32_t &next, uint16_t *&codes,
                                        uint32_t *entries, uint32_t &longestZeros)
{
    const uint32_t key = prefix << 8 | byte;
    const uint32_t keyBits = key << 12;
    uint32_t *const slot = entries + homeSlot(key);
    const uint32_t stored = *slot;
    *slot = kept(stored, keyBits | next);
    codes[next] = uint16_t(prefix);
    prefix = byte;
    settle(stored ^ keyBits, stored & 0xfff, prefix, next);
    if (next == fullCode) [[unlikely]]
        restart(entries, codes, next, longestZeros);
}

inline void step(Parse &s)
{
    step(*s.p++, s.prefix, s.next, s.codes, s.entries, s.longestZeros);
}

// A code written: the string after it, the one run begins with, makes the next code.
[[gnu::always_inline]] inline void wrote(Parse &s, uint32_t code)
{
    s.codes[s.next] = uint16_t(code);
    if (++s.next == fullCode)
        restart(s.entries, s.codes, s.next, s.longestZeros);
}

// A run of zeros: the string in hand ends, then the run goes along the strings of zeros, each one
// it outgrows written and followed by the string one zero longer.
[[gnu::noinline]] Parse zeroRun(Parse s)
{
    const uint8_t *run = s.p;
    while (run + 8 <= s.end) {
        uint64_t word;
        std::memcpy(&word, run, 8);
        if (word != 0)
            break;
        run += 8;
    }
    while (run < s.end && *run == 0)
        ++run;
    // The string in hand becomes a zero: the one before the run, or else the run's first.
    if (s.prefix != 0) {
        wrote(s, s.prefix);
        ++s.p;
    }
    uint32_t length = 1;
    while (s.p < run) {
        if (length < s.longestZeros) {
            const uint32_t along = uint32_t(std::min<qsizetype>(run - s.p, s.longestZeros - length));
            length += along;
            s.p += along;
            continue;
        }
        const uint32_t code = s.zeroCodes[length];
        s.zeroCodes[++s.longestZeros] = uint16_t(s.next);
        // The table learns the longer string too, for the strings that go on from it.
        s.entries[homeSlot(code << 8)] = code << 20 | s.next;
        wrote(s, code);
        // After a clear code the table knows only the single zero.
        ++s.p;
        length = 1;
    }
    s.prefix = s.zeroCodes[length];
    return s;
}

// Runs of zeros shorter than sixteen bytes cost less as strings than as a run.
inline bool zerosAt(const uint8_t *p)
{
    uint64_t word, word2;
    std::memcpy(&word, p, 8);
    std::memcpy(&word2, p + 8, 8);
    return (word | word2) == 0;
}

// The last string's code and the end code; the number of codes.
qsizetype finish(Parse &s, const uint16_t *codes)
{
    uint16_t *out = s.codes + s.next;
    *out++ = uint16_t(s.prefix);
    // The reader makes one more entry from the last code; when that fills its table, a clear code
    // tells it to start its widths again.
    if (s.next + 1 == fullCode)
        *out++ = uint16_t(clearCode);
    *out++ = uint16_t(endCode);
    return out - codes;
}

// Four strips parsed side by side, each on its own table, the others' look-ups hiding each one's wait
// for the table. They go one byte a round, from bytes[k] + i, all with the same i; a run of zeros
// takes one strip further, and moves its bytes[k] back.
constexpr size_t together = 4;

void parseTogether(std::array<Parse, together> &parses)
{
    // Only the strings in hand and their next codes stay in registers, in locals never passed by
    // address; the rest is read from memory each round (the barrier below), where it costs nothing
    // the look-ups wait for.
    struct Lane
    {
        uint32_t prefix, next;
    };
    Lane a { parses[0].prefix, parses[0].next }, b { parses[1].prefix, parses[1].next },
        c { parses[2].prefix, parses[2].next }, d { parses[3].prefix, parses[3].next };
    std::array<const uint8_t *, together> bytes { parses[0].p, parses[1].p, parses[2].p, parses[3].p };
    qsizetype i = 0;
    auto left = [&](size_t k) {
        return parses[k].end - (bytes[k] + i);
    };
    // Runs of zeros are looked for every sixteen bytes of each strip: a run twice as long is never
    // missed, a shorter one goes as strings.
    auto look = [&](Lane & lane, size_t k) __attribute__((always_inline))
    {
        if (!zerosAt(bytes[k] + i)) [[likely]]
            return;
        Parse &s = parses[k];
        s.p = bytes[k] + i;
        s.prefix = lane.prefix;
        s.next = lane.next;
        s = zeroRun(s);
        bytes[k] = s.p - i;
        lane = Lane { s.prefix, s.next };
    };
    auto run = [&](Lane & lane, size_t k) __attribute__((always_inline))
    {
        Parse &s = parses[k];
        step(bytes[k][i], lane.prefix, lane.next, s.codes, s.entries, s.longestZeros);
    };
    constexpr std::ptrdiff_t block = 16;
    for (;;) {
        look(a, 0);
        look(b, 1);
        look(c, 2);
        look(d, 3);
        // Every strip has a byte at i until stop.
        const qsizetype stop = i + std::min({ left(0), left(1), left(2), left(3), block });
        if (stop == i)
            break;
        do {
            run(a, 0);
            run(b, 1);
            run(c, 2);
            run(d, 3);
            ++i;
            asm volatile("" ::: "memory");
        } while (i < stop);
    }
    auto put = [&](const Lane &lane, size_t k) {
        parses[k].p = bytes[k] + i;
        parses[k].prefix = lane.prefix;
        parses[k].next = lane.next;
    };
    put(a, 0);
    put(b, 1);
    put(c, 2);
    put(d, 3);
}

void parseAlone(Parse &s)
{
    while (s.p < s.end) {
        if (zerosAt(s.p)) [[unlikely]]
            s = zeroRun(s);
        else
            step(s);
    }
}

// The codes as bits, high bit first, into out, which has room for eight bytes past the last.
class BitWriter
{
public:
    explicit BitWriter(uint8_t *out) : m_out(out) { }

    // count codes, each width bits wide; four at a time, with shifts the compiler knows.
    template<uint32_t width>
    void put(const uint16_t *codes, size_t count)
    {
        size_t k = 0;
        for (; k + 4 <= count; k += 4) {
            const uint64_t four = uint64_t(codes[k]) << 3 * width | uint64_t(codes[k + 1]) << 2 * width
                | uint64_t(codes[k + 2]) << width | codes[k + 3];
            write(four, 4 * width);
        }
        for (; k < count; ++k)
            write(codes[k], width);
    }

    // The last byte, its low bits zero; the number of bytes.
    qsizetype finish(const uint8_t *out)
    {
        if (m_count > 0)
            *m_out++ = uint8_t(m_bits << (8 - m_count));
        return m_out - out;
    }

private:
    // Eight bytes are stored; the next write overwrites those past the whole ones.
    void write(uint64_t value, uint32_t width)
    {
        m_bits = m_bits << width | value;
        m_count += width;
        const uint64_t big = __builtin_bswap64(m_bits << (64 - m_count));
        std::memcpy(m_out, &big, 8);
        m_out += m_count >> 3;
        m_count &= 7;
    }

    uint8_t *m_out;
    uint64_t m_bits = 0;
    // The low m_count bits of m_bits are still to be written, fewer than eight.
    uint32_t m_count = 0;
};

// The codes as bits: 9 bits wide after each clear code, one more whenever the reader's next code would
// no longer fit (one code early, as TIFF's LZW has it). Every table but the last fills, so the codes
// after a clear code have the same widths each time: 254 of 9 bits, 512 of 10, 1024 of 11, then 2046
// of 12 and the clear code.
qsizetype pack(const uint16_t *codes, size_t count, uint8_t *out)
{
    BitWriter writer(out);
    // The clear code that begins the strip.
    writer.put<minBits>(codes, 1);
    size_t at = 1;
    auto put = [&]<uint32_t width>(std::integral_constant<uint32_t, width>, size_t length) {
        const size_t n = std::min(length, count - at);
        writer.put<width>(codes + at, n);
        at += n;
    };
    while (at < count) {
        put(std::integral_constant<uint32_t, 9>(), 512 - firstCode);
        put(std::integral_constant<uint32_t, 10>(), 512);
        put(std::integral_constant<uint32_t, 11>(), 1024);
        put(std::integral_constant<uint32_t, 12>(), fullCode - 2048 + 1);
    }
    return writer.finish(out);
}

// The horizontal predictor over a strip, into one run of bytes: each sample less the same sample of
// the pixel before it in the row. Sixteen bytes that are not zero follow, so that runs of zeros are
// found a word at a time and the last byte's look-ahead stays inside.
void difference(const Strip &strip, uint8_t *out)
{
    const qsizetype rowBytes = qsizetype(strip.width) * 4;
    for (int y = 0; y < strip.rowCount; ++y) {
        const uchar *row = strip.rows + y * strip.stride;
        uint8_t *o = out + y * rowBytes;
        std::memcpy(o, row, 4);
        qsizetype i = 4;
#ifdef __SSE2__
        for (; i + 16 <= rowBytes; i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i - 4));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i), _mm_sub_epi8(here, before));
        }
#endif
        for (; i < rowBytes; ++i)
            o[i] = uint8_t(row[i] - row[i - 4]);
    }
    std::memset(out + rowBytes * strip.rowCount, 0xff, 16);
}

// The codes go to codes[next] from the first clear code on, written where next is the first code
// less one: the codes' first places are not used.
constexpr uint32_t codesMargin = firstCode - 1;

// What one strip's parse needs, kept by each thread from strip to strip.
struct Workspace
{
    std::vector<uint8_t> data;
    std::vector<uint16_t> codes;
    uint32_t *entries = nullptr;
    uint16_t zeroCodes[fullCode + 2] = {};
};

// The workspaces of the strips a thread parses together, and their tables.
// Ready for the strip's bytes: room for one code per byte, a clear code for every table the strip
// fills, the last code and the end code.
Parse start(const Strip &strip, Workspace &w)
{
    const size_t n = size_t(strip.width) * 4 * size_t(strip.rowCount);
    w.data.resize(n + 16);
    w.codes.resize(codesMargin + n + n / 1024 + 8);
    difference(strip, w.data.data());
    Parse s;
    s.p = w.data.data();
    s.end = s.p + n;
    s.entries = w.entries;
    // The clear code goes first.
    s.codes = w.codes.data();
    s.zeroCodes = w.zeroCodes;
    s.next = codesMargin;
    restart(s.entries, s.codes, s.next, s.longestZeros);
    s.zeroCodes[1] = 0;
    s.prefix = *s.p++;
    return s;
}

QByteArray packed(Parse &s, Workspace &w)
{
    const uint16_t *codes = w.codes.data() + codesMargin;
    const qsizetype count = finish(s, codes);
    // At most 12 bits a code, and the eight bytes each code's store writes: written in place, then cut
    // to its length (the few bytes more live only until the file is put together).
    QByteArray out(count * 3 / 2 + 16, Qt::Uninitialized);
    out.resize(pack(codes, size_t(count), reinterpret_cast<uint8_t *>(out.data())));
    return out;
}

} // namespace

// The workspaces of the strips parsed together, and their tables.
struct Encoder::Workspaces
{
    std::array<Workspace, together> strips;
    std::unique_ptr<uint32_t[]> entries = std::make_unique<uint32_t[]>(tableStride * together);
    Workspaces()
    {
        for (size_t k = 0; k < together; ++k)
            strips[k].entries = entries.get() + k * tableStride;
    }
};

Encoder::Encoder() = default;
Encoder::~Encoder() = default;

std::vector<QByteArray> Encoder::encode(std::span<const Strip> strips)
{
    std::vector<QByteArray> out(strips.size());
    try {
        for (const Strip &strip : strips)
            if (strip.width <= 0 || strip.rowCount <= 0)
                return {};
        if (!m_workspaces)
            m_workspaces = std::make_unique<Workspaces>();
        std::array<Workspace, together> &w = m_workspaces->strips;
        for (size_t first = 0; first < strips.size(); first += together) {
            const size_t count = std::min(together, strips.size() - first);
            std::array<Parse, together> parses;
            for (size_t k = 0; k < count; ++k)
                parses[k] = start(strips[first + k], w[k]);
            if (count == together)
                parseTogether(parses);
            for (size_t k = 0; k < count; ++k) {
                parseAlone(parses[k]);
                out[first + k] = packed(parses[k], w[k]);
            }
        }
    } catch (const std::bad_alloc &) {
        return {};
    }
    return out;
}

std::vector<QByteArray> encodeStrips(std::span<const Strip> strips)
{
    return Encoder().encode(strips);
}

QByteArray encodeStrip(const Strip &strip)
{
    std::vector<QByteArray> one = encodeStrips(std::span(&strip, 1));
    return one.empty() ? QByteArray() : one.front();
}

} // namespace lustrava::TiffLzw
