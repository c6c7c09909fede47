#include "TiffLzw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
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

// The horizontal predictor over a strip, into one run of bytes: each sample less the same sample of
// the pixel before it in the row.
bool differenced(const Strip &strip, std::vector<uint8_t> &out)
{
    const qsizetype rowBytes = qsizetype(strip.width) * 4;
    try {
        out.resize(size_t(rowBytes * strip.rowCount));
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

// One strip's LZW stream, fed a string or a run of zeros at a time, so that two strips' encoders can
// take turns and the processor works on one while the other waits for its table.
class StripEncoder
{
public:
    StripEncoder(StringTable &table, const std::vector<uint8_t> &data)
        : m_table(table), m_p(data.data()), m_n(qsizetype(data.size()))
    {
        // At most one code of 12 bits per byte, the clear codes between and the end.
        m_out.resize(m_n * 3 / 2 + m_n / 1024 + 64);
        m_bits = BitWriter(reinterpret_cast<uint8_t *>(m_out.data()));
        m_table.clear();
        m_stamp = m_table.generation << 20;
        m_bits.put(clearCode, m_codeBits);
        m_prefix = m_p[0];
        m_zeros = m_prefix == 0 ? 1 : 0;
        m_zeroCodes[1] = 0;
        m_i = 1;
    }

    bool more() const { return m_i < m_n; }

    [[gnu::always_inline]] inline void step()
    {
        const uint8_t *p = m_p;
        if (m_zeros > 0 && p[m_i] == 0) {
            zeroRun();
            return;
        }
        const uint32_t byte = p[m_i++];
        const uint32_t key = m_prefix << 8 | byte;
        uint32_t slot = firstSlot(m_prefix, byte);
        uint32_t stored;
        while ((stored = m_table.keys[slot]) != (m_stamp | key) && stored >> 20 == m_stamp >> 20)
            slot = (slot + 1) & StringTable::slotMask;
        if (stored == (m_stamp | key)) {
            m_prefix = m_table.codes[slot];
            m_zeros = 0;
            return;
        }
        addString(slot, key, uint8_t(byte));
    }

    QByteArray finish()
    {
        // The reader makes one more entry from the last code, and may widen its codes before the end.
        m_bits.put(m_prefix, m_codeBits);
        if (++m_next == fullCode) {
            m_bits.put(clearCode, m_codeBits);
            m_codeBits = minBits;
        } else if (m_next > m_limit) {
            ++m_codeBits;
        }
        m_bits.put(endCode, m_codeBits);
        const uint8_t *end = m_bits.finish();
        m_out.truncate(qsizetype(end - reinterpret_cast<const uint8_t *>(m_out.constData())));
        return std::move(m_out);
    }

private:
    // A string of zeros has the code m_zeroCodes[length] up to its longest in the table, so that runs of
    // zeros, the predictor's output over flat and transparent areas, need no look-up per byte.
    void zeroRun()
    {
        qsizetype run = m_i;
        while (run + 8 <= m_n) {
            uint64_t word;
            std::memcpy(&word, m_p + run, 8);
            if (word != 0)
                break;
            run += 8;
        }
        while (run < m_n && m_p[run] == 0)
            ++run;
        while (m_i < run) {
            if (m_zeros < m_longestZeros) {
                const qsizetype step = std::min<qsizetype>(run - m_i, m_longestZeros - m_zeros);
                m_zeros += uint32_t(step);
                m_prefix = m_zeroCodes[m_zeros];
                m_i += step;
            } else {
                uint32_t slot = firstSlot(m_prefix, 0);
                while (m_table.keys[slot] >> 20 == m_stamp >> 20)
                    slot = (slot + 1) & StringTable::slotMask;
                addString(slot, m_prefix << 8, 0);
                ++m_i;
            }
        }
    }

    // The code for prefix then byte is new: the prefix goes out, and the string gets the next code.
    void addString(uint32_t slot, uint32_t key, uint8_t byte)
    {
        m_bits.put(m_prefix, m_codeBits);
        if (byte == 0 && m_zeros == m_longestZeros)
            m_zeroCodes[++m_longestZeros] = m_next;
        m_table.keys[slot] = m_stamp | key;
        m_table.codes[slot] = uint16_t(m_next++);
        m_prefix = byte;
        m_zeros = byte == 0 ? 1 : 0;
        if (m_next == fullCode) {
            m_bits.put(clearCode, m_codeBits);
            m_table.clear();
            m_stamp = m_table.generation << 20;
            m_next = firstCode;
            m_codeBits = minBits;
            m_limit = (1u << minBits) - 1;
            m_longestZeros = 1;
        } else if (m_next > m_limit) {
            m_limit = (1u << ++m_codeBits) - 1;
        }
    }

    StringTable &m_table;
    const uint8_t *m_p;
    qsizetype m_n;
    qsizetype m_i = 0;
    QByteArray m_out;
    BitWriter m_bits { nullptr };
    uint32_t m_stamp = 0;
    int m_codeBits = minBits;
    uint32_t m_limit = (1u << minBits) - 1;
    uint32_t m_next = firstCode;
    uint32_t m_prefix = 0;
    uint32_t m_zeros = 0;
    uint32_t m_longestZeros = 1;
    uint32_t m_zeroCodes[fullCode + 2];
};

StringTable &tableOfThread(int which)
{
    thread_local std::unique_ptr<StringTable> tables[2]
        = { std::make_unique<StringTable>(), std::make_unique<StringTable>() };
    return *tables[which];
}

} // namespace

QByteArray encodeStrip(const Strip &strip)
{
    thread_local std::vector<uint8_t> data;
    if (strip.width <= 0 || strip.rowCount <= 0 || !differenced(strip, data))
        return {};
    try {
        StripEncoder encoder(tableOfThread(0), data);
        while (encoder.more())
            encoder.step();
        return encoder.finish();
    } catch (const std::bad_alloc &) {
        return {};
    }
}

std::pair<QByteArray, QByteArray> encodeStrips(const Strip &first, const Strip &second)
{
    thread_local std::vector<uint8_t> data[2];
    if (first.width <= 0 || first.rowCount <= 0 || second.width <= 0 || second.rowCount <= 0
        || !differenced(first, data[0]) || !differenced(second, data[1]))
        return {};
    try {
        StripEncoder a(tableOfThread(0), data[0]), b(tableOfThread(1), data[1]);
        while (a.more() && b.more()) {
            a.step();
            b.step();
        }
        while (a.more())
            a.step();
        while (b.more())
            b.step();
        return { a.finish(), b.finish() };
    } catch (const std::bad_alloc &) {
        return {};
    }
}

} // namespace lustrava::TiffLzw
