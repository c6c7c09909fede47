#include "TiffLzw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace lustrava::TiffLzw {

namespace {

constexpr uint32_t clearCode = 256, endCode = 257, firstCode = 258;
constexpr int minBits = 9;
// The table is full, and starts again after a clear code, when the next code would be 4094.
constexpr uint32_t fullCode = 4094;

// The string table: (prefix code, next byte) to code, open addressing over four times the codes it can
// hold, so that nearly every look-up ends at its first slot. A slot holds the 20-bit string and its
// 12-bit code in one word; 0 is empty (every string's code is at least 258).
constexpr int slotBits = 14;
constexpr uint32_t slotMask = (1u << slotBits) - 1;
// One slot past the table takes the stores of look-ups that found their string.
constexpr uint32_t spareSlot = 1u << slotBits;

inline uint32_t firstSlot(uint32_t key)
{
    return (key * 0x9E3779B1u) >> (32 - slotBits);
}

// The horizontal predictor over a strip, into one run of bytes: each sample less the same sample of
// the pixel before it in the row.
bool differenced(const Strip &strip, std::vector<uint8_t> &out)
{
    const qsizetype rowBytes = qsizetype(strip.width) * 4;
    try {
        // Eight bytes that are not zero end every run of zeros, so runs are found a word at a time.
        out.assign(size_t(rowBytes * strip.rowCount + 8), 0xff);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (int y = 0; y < strip.rowCount; ++y) {
        const uchar *row = strip.rows + y * strip.stride;
        uint8_t *o = out.data() + y * rowBytes;
        std::memcpy(o, row, size_t(std::min<qsizetype>(4, rowBytes)));
        for (qsizetype i = 4; i < rowBytes; ++i)
            o[i] = uint8_t(row[i] - row[i - 4]);
    }
    return true;
}

// Where one strip's stream stands. The loops work on copies held in locals, which no store into the
// table can alias, so that the compiler keeps them in registers.
struct Stream
{
    const uint8_t *p = nullptr;
    qsizetype n = 0;
    qsizetype i = 0;
    uint32_t *entries = nullptr;
    uint8_t *out = nullptr;
    // The low bitCount bits are still to be written, high bit first.
    uint64_t bits = 0;
    uint32_t bitCount = 0;
    uint32_t codeBits = minBits;
    uint32_t next = firstCode;
    uint32_t prefix = 0;
    // The codes of the strings of zeros, zeroCodes[length], as far as they are known: up to
    // longestZeros. The table may hold longer ones, which the look-ups find, but never lacks a shorter
    // one (it holds every prefix of its strings). Runs of zeros, the predictor's output over flat and
    // transparent areas, go along them without a look-up per byte.
    uint32_t longestZeros = 1;
    uint32_t *zeroCodes = nullptr;
};

// Writes the whole bytes of the pending bits; eight bytes are stored, the next call overwrites the rest.
[[gnu::always_inline]] inline void flush(Stream &s)
{
    const uint64_t aligned = s.bitCount ? s.bits << (64 - s.bitCount) : 0;
    const uint64_t big = __builtin_bswap64(aligned);
    std::memcpy(s.out, &big, 8);
    s.out += s.bitCount >> 3;
    s.bitCount &= 7;
}

[[gnu::always_inline]] inline void put(Stream &s, uint32_t code)
{
    s.bits = s.bits << s.codeBits | code;
    s.bitCount += s.codeBits;
    flush(s);
}

// After each new code: wider codes, or a clear code and an empty table when it is full.
[[gnu::always_inline]] inline void grown(Stream &s)
{
    if (s.next == fullCode) [[unlikely]] {
        put(s, clearCode);
        std::fill(s.entries, s.entries + (1u << slotBits), 0);
        s.next = firstCode;
        s.codeBits = minBits;
        s.longestZeros = 1;
    } else if (s.next == 1u << s.codeBits) [[unlikely]] {
        ++s.codeBits;
    }
}

// One byte: the string goes on, or its code goes out and the longer string gets the next code. The
// usual case has no branch that depends on the data, so the two strips' bytes overlap in the processor.
[[gnu::always_inline]] inline void step(Stream &s)
{
    const uint32_t byte = s.p[s.i++];
    const uint32_t key = s.prefix << 8 | byte;
    uint32_t slot = firstSlot(key);
    uint32_t stored = s.entries[slot];
    if (stored != 0 && stored >> 12 != key) [[unlikely]] {
        // Another string in the way: on along the table.
        do {
            slot = (slot + 1) & slotMask;
            stored = s.entries[slot];
        } while (stored != 0 && stored >> 12 != key);
    }
    const bool found = stored != 0;
    s.entries[found ? spareSlot : slot] = key << 12 | s.next;
    const uint32_t width = found ? 0 : s.codeBits;
    s.bits = s.bits << width | (found ? 0 : s.prefix);
    s.bitCount += width;
    flush(s);
    s.next += found ? 0 : 1;
    s.prefix = found ? (stored & 0xfff) : byte;
    if (!found && (s.next == fullCode || s.next == 1u << s.codeBits)) [[unlikely]]
        grown(s);
}

// A run of zeros: the string in hand goes on until it ends, then the run goes along the strings of zeros.
[[gnu::noinline]] void zeroRun(Stream &s)
{
    qsizetype run = s.i;
    while (run + 8 <= s.n) {
        uint64_t word;
        std::memcpy(&word, s.p + run, 8);
        if (word != 0)
            break;
        run += 8;
    }
    while (run < s.n && s.p[run] == 0)
        ++run;
    // Only a string just ended on a zero has the code 0.
    while (s.i < run && s.prefix != 0)
        step(s);
    uint32_t length = 1;
    while (s.i < run) {
        if (length < s.longestZeros) {
            const qsizetype step = std::min<qsizetype>(run - s.i, s.longestZeros - length);
            length += uint32_t(step);
            s.prefix = s.zeroCodes[length];
            s.i += step;
            continue;
        }
        const uint32_t key = s.prefix << 8;
        uint32_t slot = firstSlot(key);
        uint32_t stored;
        while ((stored = s.entries[slot]) != 0 && stored >> 12 != key)
            slot = (slot + 1) & slotMask;
        ++s.i;
        if (stored != 0) {
            s.prefix = s.zeroCodes[++s.longestZeros] = stored & 0xfff;
            ++length;
            continue;
        }
        s.entries[slot] = key << 12 | s.next;
        put(s, s.prefix);
        s.zeroCodes[++s.longestZeros] = s.next++;
        s.prefix = 0;
        length = 1;
        if (s.next == fullCode || s.next == 1u << s.codeBits)
            grown(s);
    }
}

// The next byte, or the run of zeros from it.
[[gnu::always_inline]] inline void advance(Stream &s)
{
    uint64_t word;
    std::memcpy(&word, s.p + s.i, 8);
    if (word == 0) [[unlikely]]
        zeroRun(s);
    else
        step(s);
}

// Ready for the strip's bytes: out has room for one 12-bit code per byte, the clear codes between,
// the end and the eight bytes a flush stores.
void start(Stream &s, uint32_t *entries, uint32_t *zeroCodes, const std::vector<uint8_t> &data,
           QByteArray &out)
{
    s.p = data.data();
    s.n = qsizetype(data.size()) - 8;
    out.resize(s.n * 3 / 2 + s.n / 1024 + 64);
    s.out = reinterpret_cast<uint8_t *>(out.data());
    s.entries = entries;
    std::fill(entries, entries + (1u << slotBits), 0);
    put(s, clearCode);
    s.zeroCodes = zeroCodes;
    zeroCodes[1] = 0;
    s.prefix = s.p[0];
    s.i = 1;
}

void finish(Stream &s, QByteArray &out)
{
    // The reader makes one more entry from the last code, and may widen its codes before the end.
    put(s, s.prefix);
    if (++s.next == fullCode) {
        put(s, clearCode);
        s.codeBits = minBits;
    } else if (s.next == 1u << s.codeBits) {
        ++s.codeBits;
    }
    put(s, endCode);
    if (s.bitCount > 0) {
        *s.out++ = uint8_t(s.bits << (8 - s.bitCount));
        s.bitCount = 0;
    }
    out.truncate(qsizetype(s.out - reinterpret_cast<const uint8_t *>(out.constData())));
}

uint32_t *entriesOfThread(int which)
{
    thread_local std::unique_ptr<uint32_t[]> tables[2];
    if (!tables[which])
        tables[which] = std::make_unique<uint32_t[]>(spareSlot + 1);
    return tables[which].get();
}

} // namespace

QByteArray encodeStrip(const Strip &strip)
{
    thread_local std::vector<uint8_t> data;
    if (strip.width <= 0 || strip.rowCount <= 0 || !differenced(strip, data))
        return {};
    QByteArray out;
    try {
        uint32_t zeroCodes[fullCode + 2];
        Stream stream;
        start(stream, entriesOfThread(0), zeroCodes, data, out);
        Stream s = stream;
        while (s.i < s.n)
            advance(s);
        finish(s, out);
    } catch (const std::bad_alloc &) {
        return {};
    }
    return out;
}

std::pair<QByteArray, QByteArray> encodeStrips(const Strip &first, const Strip &second)
{
    thread_local std::vector<uint8_t> data[2];
    if (first.width <= 0 || first.rowCount <= 0 || second.width <= 0 || second.rowCount <= 0
        || !differenced(first, data[0]) || !differenced(second, data[1]))
        return {};
    QByteArray outA, outB;
    try {
        uint32_t zeroCodesA[fullCode + 2], zeroCodesB[fullCode + 2];
        Stream streamA, streamB;
        start(streamA, entriesOfThread(0), zeroCodesA, data[0], outA);
        start(streamB, entriesOfThread(1), zeroCodesB, data[1], outB);
        Stream a = streamA, b = streamB;
        while (a.i < a.n && b.i < b.n) {
            advance(a);
            advance(b);
        }
        while (a.i < a.n)
            advance(a);
        while (b.i < b.n)
            advance(b);
        finish(a, outA);
        finish(b, outB);
    } catch (const std::bad_alloc &) {
        return {};
    }
    return { outA, outB };
}

} // namespace lustrava::TiffLzw
