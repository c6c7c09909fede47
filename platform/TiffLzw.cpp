#include "TiffLzw.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

namespace lustrava::TiffLzw {

namespace {

constexpr uint32_t clearCode = 256, endCode = 257, firstCode = 258;
constexpr int minBits = 9;
// The table is full, and starts again after a clear code, when the next code would be 4094.
constexpr uint32_t fullCode = 4094;

// Codes from the high bit down.
class BitWriter
{
public:
    explicit BitWriter(uint8_t *out) : m_out(out) { }
    void put(uint32_t code, int bits)
    {
        m_buffer = m_buffer << bits | code;
        m_count += bits;
        if (m_count >= 32) {
            m_count -= 32;
            const uint32_t word = uint32_t(m_buffer >> m_count);
            m_out[0] = uint8_t(word >> 24);
            m_out[1] = uint8_t(word >> 16);
            m_out[2] = uint8_t(word >> 8);
            m_out[3] = uint8_t(word);
            m_out += 4;
        }
    }
    // Whole bytes out, the last one filled with zero bits; the end of the data.
    uint8_t *finish()
    {
        while (m_count >= 8) {
            m_count -= 8;
            *m_out++ = uint8_t(m_buffer >> m_count);
        }
        if (m_count > 0)
            *m_out++ = uint8_t(m_buffer << (8 - m_count));
        m_count = 0;
        return m_out;
    }

private:
    uint8_t *m_out;
    uint64_t m_buffer = 0;
    int m_count = 0;
};

// The string table: (prefix code, next byte) to code, open addressing over twice the codes it can hold.
// Each entry carries the generation it was made in, so a clear costs nothing but a new generation.
struct StringTable
{
    static constexpr int slotBits = 13;
    static constexpr uint32_t slotMask = (1u << slotBits) - 1;

    uint32_t keys[1u << slotBits] = {};
    uint16_t codes[1u << slotBits] = {};
    uint32_t generation = 1;

    void clear()
    {
        if (++generation == 1u << 12) {
            std::fill(std::begin(keys), std::end(keys), 0);
            generation = 1;
        }
    }
};

// The byte's part is ready long before the prefix, which the previous look-up gives: only a shift and
// an exclusive or stand between one look-up and the next.
inline uint32_t firstSlot(uint32_t prefix, uint32_t byte)
{
    return ((prefix << 1) ^ (byte * 0x3A5u)) & StringTable::slotMask;
}

// The horizontal predictor: each sample less the same sample of the pixel before it in the row.
void difference(const uchar *row, qsizetype rowBytes, uint8_t *out)
{
    std::memcpy(out, row, size_t(std::min<qsizetype>(4, rowBytes)));
    for (qsizetype i = 4; i < rowBytes; ++i)
        out[i] = uint8_t(row[i] - row[i - 4]);
}

} // namespace

QByteArray encodeStrip(const uchar *rows, int width, int rowCount, qsizetype stride)
{
    const qsizetype rowBytes = qsizetype(width) * 4;
    const qsizetype rawSize = rowBytes * rowCount;
    if (rawSize <= 0)
        return {};
    QByteArray out;
    std::vector<uint8_t> row;
    try {
        // At most one code of 12 bits per byte, the clear codes between and the end.
        out.resize(rawSize * 3 / 2 + rawSize / 1024 + 64);
        row.resize(size_t(rowBytes));
    } catch (const std::bad_alloc &) {
        return {};
    }
    thread_local std::unique_ptr<StringTable> tableOfThread = std::make_unique<StringTable>();
    StringTable &table = *tableOfThread;
    table.clear();
    uint32_t *const keys = table.keys;
    uint16_t *const codes = table.codes;
    uint32_t stamp = table.generation << 20;
    BitWriter bits(reinterpret_cast<uint8_t *>(out.data()));
    int codeBits = minBits;
    uint32_t limit = (1u << minBits) - 1;
    uint32_t next = firstCode;
    uint32_t prefix = 0;
    bits.put(clearCode, codeBits);

    // A string of zeros has the code zeroCodes[length] up to its longest in the table, so that runs of
    // zeros, the predictor's output over flat and transparent areas, need no look-up per byte.
    uint32_t zeroCodes[fullCode + 2];
    zeroCodes[1] = 0;
    uint32_t longestZeros = 1, zeros = 0;
    auto startAgain = [&] {
        bits.put(clearCode, codeBits);
        table.clear();
        stamp = table.generation << 20;
        next = firstCode;
        codeBits = minBits;
        limit = (1u << minBits) - 1;
        longestZeros = 1;
    };
    // The code for prefix then byte is new: the prefix goes out, and the string gets the next code.
    auto addString = [&](uint32_t slot, uint32_t key, uint8_t byte) {
        bits.put(prefix, codeBits);
        if (byte == 0 && zeros == longestZeros)
            zeroCodes[++longestZeros] = next;
        keys[slot] = stamp | key;
        codes[slot] = uint16_t(next++);
        prefix = byte;
        zeros = byte == 0 ? 1 : 0;
        if (next == fullCode)
            startAgain();
        else if (next > limit)
            limit = (1u << ++codeBits) - 1;
    };

    difference(rows, rowBytes, row.data());
    prefix = row[0];
    zeros = prefix == 0 ? 1 : 0;
    qsizetype start = 1;
    for (int y = 0; y < rowCount; ++y) {
        if (y > 0)
            difference(rows + y * stride, rowBytes, row.data());
        const uint8_t *p = row.data();
        for (qsizetype i = start; i < rowBytes;) {
            if (zeros > 0 && p[i] == 0) {
                qsizetype run = i;
                while (run + 8 <= rowBytes) {
                    uint64_t word;
                    std::memcpy(&word, p + run, 8);
                    if (word != 0)
                        break;
                    run += 8;
                }
                while (run < rowBytes && p[run] == 0)
                    ++run;
                while (i < run) {
                    if (zeros < longestZeros) {
                        const qsizetype step = std::min<qsizetype>(run - i, longestZeros - zeros);
                        zeros += uint32_t(step);
                        prefix = zeroCodes[zeros];
                        i += step;
                    } else {
                        const uint32_t key = prefix << 8;
                        uint32_t slot = firstSlot(prefix, 0);
                        while (keys[slot] >> 20 == table.generation)
                            slot = (slot + 1) & StringTable::slotMask;
                        addString(slot, key, 0);
                        ++i;
                    }
                }
                continue;
            }
            const uint8_t byte = p[i++];
            const uint32_t key = prefix << 8 | byte;
            uint32_t slot = firstSlot(prefix, byte);
            uint32_t stored;
            while ((stored = keys[slot]) != (stamp | key) && stored >> 20 == stamp >> 20)
                slot = (slot + 1) & StringTable::slotMask;
            if (stored == (stamp | key)) {
                prefix = codes[slot];
                zeros = 0;
                continue;
            }
            addString(slot, key, byte);
        }
        start = 0;
    }
    // The reader makes one more entry from the last code, and may widen its codes before the end code.
    bits.put(prefix, codeBits);
    if (++next == fullCode) {
        bits.put(clearCode, codeBits);
        codeBits = minBits;
    } else if (next > limit) {
        ++codeBits;
    }
    bits.put(endCode, codeBits);
    const uint8_t *end = bits.finish();
    out.truncate(qsizetype(end - reinterpret_cast<const uint8_t *>(out.constData())));
    return out;
}

} // namespace lustrava::TiffLzw
