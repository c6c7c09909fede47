#include "PngEncoder.h"

#include "BandConversion.h"
#include "Parallel.h"
#include "PngDeflate.h"
#include "PngRowFilter.h"

#include <QFileDevice>

#include <fcntl.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace lustrava::PngEncoder {

namespace {

using PngDeflate::Band;
using PngDeflate::bandBytes;
using PngDeflate::chunkCrc;
using PngDeflate::deflateBand;
using PngDeflate::putUint32;

const QString outOfMemory = QStringLiteral("There is not enough memory to encode the picture.");
const QString noPicture = QStringLiteral("There is no picture to encode.");

// Where the file's bytes go, in order.
class Sink
{
public:
    virtual ~Sink() = default;
    virtual bool put(const uint8_t *data, qsizetype size) = 0;
    virtual QString error() const = 0;
};

class DeviceSink final : public Sink
{
public:
    explicit DeviceSink(QIODevice &device)
        : m_device(device), m_file(qobject_cast<QFileDevice *>(&device)) { }
    // A disk that fills up takes part of a write before it refuses the rest with its reason.
    bool put(const uint8_t *data, qsizetype size) override
    {
        m_written += size;
        while (size > 0) {
            const qint64 n = m_device.write(reinterpret_cast<const char *>(data), size);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        startWriteback();
        return true;
    }
    QString error() const override { return m_device.errorString(); }

private:
    // The file's pages start on their way to the disk as the file grows, so that the sync before it is
    // renamed into place finds little left to wait for. Pipes and devices refuse it, which is harmless.
    void startWriteback()
    {
        constexpr qint64 step = qint64(8) << 20;
        if (!m_file || m_written - m_started < step || !m_file->flush())
            return;
        ::sync_file_range(m_file->handle(), m_started, m_written - m_started, SYNC_FILE_RANGE_WRITE);
        m_started = m_written;
    }

    QIODevice &m_device;
    QFileDevice *const m_file;
    qint64 m_written = 0, m_started = 0;
};

class BytesSink final : public Sink
{
public:
    bool put(const uint8_t *data, qsizetype size) override
    {
        try {
            bytes.append(reinterpret_cast<const char *>(data), size);
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    }
    QString error() const override { return outOfMemory; }
    QByteArray bytes;
};

std::vector<uint8_t> chunk(const char type[4], const uint8_t *data, uint32_t size)
{
    std::vector<uint8_t> bytes(size_t(12 + size));
    uint8_t *p = bytes.data();
    putUint32(p, size);
    std::memcpy(p + 4, type, 4);
    if (size)
        std::memcpy(p + 8, data, size);
    putUint32(p + 8 + size, chunkCrc(p + 4, 4 + qsizetype(size)));
    return bytes;
}

std::vector<uint8_t> head(int width, int height)
{
    uint8_t header[13];
    putUint32(header, uint32_t(width));
    putUint32(header + 4, uint32_t(height));
    header[8] = 8; // bits per sample
    header[9] = 6; // RGB with alpha
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering
    header[12] = 0; // not interlaced
    const uint8_t perceptual = 0;
    std::vector<uint8_t> bytes { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    for (const std::vector<uint8_t> &c :
         { chunk("IHDR", header, sizeof header), chunk("sRGB", &perceptual, 1) })
        bytes.insert(bytes.end(), c.begin(), c.end());
    return bytes;
}

// The stream's checksum in the last IDAT chunk, and the end.
std::vector<uint8_t> tail(uLong adler)
{
    uint8_t trailer[4];
    putUint32(trailer, uint32_t(adler));
    std::vector<uint8_t> bytes = chunk("IDAT", trailer, 4);
    const std::vector<uint8_t> end = chunk("IEND", nullptr, 0);
    bytes.insert(bytes.end(), end.begin(), end.end());
    return bytes;
}

// One thread's reused memory: the band's rows as made (with the row above), the current and previous
// rows with straight alpha behind their zero padding, and the filtered rows.
struct Scratch
{
    Scratch(int rowsPerBand, qsizetype rowBytes)
        : pixels(size_t(rowsPerBand + 1) * size_t(rowBytes)),
          rows(size_t(PngRows::rowPadding + rowBytes) * 2), raw(size_t(rowsPerBand) * size_t(rowBytes + 1))
    { }
    std::vector<uint8_t> pixels, rows, raw;
};

// The same for a row too wide for a band, made a piece at a time: the piece's pixels (and the one left
// of it) in this row and the one above as made, then with straight alpha behind their zero padding,
// the filtered piece, and room for the filter costs' own output.
struct PieceScratch
{
    explicit PieceScratch(qsizetype pieceBytes)
        : pixels(size_t(pieceBytes + 4) * 2), rows(size_t(PngRows::rowPadding + pieceBytes) * 2),
          raw(size_t(pieceBytes + 1)), costs(size_t(pieceBytes))
    { }
    std::vector<uint8_t> pixels, rows, raw, costs;
};

// Makes the bands on the pool's threads and hands each to the sink once all before it are there. A
// band may start only while it is fewer than `window` bands ahead of the next to be written, which
// bounds the memory whatever the picture's height.
class BandStream
{
public:
    BandStream(const PictureRows &rows, bool premultiplied, Sink &sink)
        : m_rows(rows), m_premultiplied(premultiplied), m_sink(sink), m_width(rows.width()),
          m_height(rows.height()), m_rowBytes(qsizetype(m_width) * 4)
    { }

    Status run()
    {
        if (m_width <= 0 || m_height <= 0)
            return Failure { noPicture };
        m_rowsPerBand = int(std::clamp<qsizetype>(bandBytes / (m_rowBytes + 1), 1, m_height));
        m_bandCount = (m_height + m_rowsPerBand - 1) / m_rowsPerBand;
        // A row larger than a band is made in pieces: a few whole rows per thread would be
        // many times a wide picture. The pieces are deflated as bands are, so the file is the same
        // whether the rows' source gives pieces cheaply or not.
        if (m_rowBytes + 1 > bandBytes) {
            // A quarter of a band's bytes a piece: the scratch of every thread stays small beside the
            // picture, and each piece still deflates as well as a band.
            m_piecePixels = int(bandBytes / 16);
            m_piecesPerRow = int((m_width + qsizetype(m_piecePixels) - 1) / m_piecePixels);
            if (qint64(m_piecesPerRow) * m_height > INT_MAX)
                return Failure { outOfMemory };
            m_bandCount = m_piecesPerRow * m_height;
            try {
                m_rowFilters.assign(size_t(m_height), -1);
            } catch (const std::bad_alloc &) {
                return Failure { outOfMemory };
            }
        }
        // No more threads than bands: each holds a band's scratch, a few rows of a wide picture.
        const int threads = std::min(parallelism(), m_bandCount);
        m_window = 2 * threads;
        try {
            m_slots.resize(size_t(m_window));
            m_ready.assign(size_t(m_window), false);
        } catch (const std::bad_alloc &) {
            return Failure { outOfMemory };
        }
        const std::vector<uint8_t> first = head(m_width, m_height);
        if (!m_sink.put(first.data(), qsizetype(first.size())))
            return Failure { m_sink.error() };
        parallelRows(
            threads,
            [this](int begin, int end) {
                for (int t = begin; t < end; ++t)
                    work();
            },
            1);
        switch (m_stop) {
        case Stop::None:
            break;
        case Stop::OutOfMemory:
            return Failure { outOfMemory };
        case Stop::SinkFailed:
            return Failure { m_sink.error() };
        }
        const std::vector<uint8_t> last = tail(m_adler);
        if (!m_sink.put(last.data(), qsizetype(last.size())))
            return Failure { m_sink.error() };
        return {};
    }

private:
    enum class Stop { None, OutOfMemory, SinkFailed };

    // One thread's share: bands in turn until none are left or the stream stops.
    void work()
    {
        try {
            std::optional<Scratch> rowScratch;
            std::optional<PieceScratch> pieceScratch;
            if (m_piecesPerRow > 0)
                pieceScratch.emplace(qsizetype(m_piecePixels) * 4);
            else
                rowScratch.emplace(m_rowsPerBand, m_rowBytes);
            Band band;
            for (;;) {
                int b;
                {
                    std::unique_lock lock(m_lock);
                    m_moved.wait(lock, [this] {
                        return m_stop != Stop::None || m_nextToMake >= m_bandCount
                            || m_nextToMake < m_nextToWrite + m_window;
                    });
                    if (m_stop != Stop::None || m_nextToMake >= m_bandCount)
                        return;
                    b = m_nextToMake++;
                }
                if (!(pieceScratch ? makePiece(b, *pieceScratch, band) : make(b, *rowScratch, band))) {
                    stop(Stop::OutOfMemory);
                    return;
                }
                finished(b, band);
            }
        } catch (...) {
            // A band taken and never finished would hold up every other thread.
            stop(Stop::OutOfMemory);
        }
    }

    bool make(int b, Scratch &scratch, Band &band) const
    {
        using PngRows::rowPadding;
        const int y0 = b * m_rowsPerBand, y1 = std::min(m_height, y0 + m_rowsPerBand);
        const bool above = y0 > 0; // the filter reads the row above the band
        m_rows.render(y0 - int(above), y1 - y0 + int(above), scratch.pixels.data(), m_rowBytes);
        const qsizetype stride = rowPadding + m_rowBytes;
        uint8_t *prev = scratch.rows.data() + rowPadding, *cur = scratch.rows.data() + stride + rowPadding;
        const uint8_t *src = scratch.pixels.data();
        if (above) {
            PngRows::straightRow(src, m_width, m_premultiplied, prev);
            src += m_rowBytes;
        } else {
            std::fill(prev, prev + m_rowBytes, 0);
        }
        uint8_t *out = scratch.raw.data();
        uint32_t adler = 1;
        for (int y = y0; y < y1; ++y, src += m_rowBytes, out += m_rowBytes + 1) {
            PngRows::straightRow(src, m_width, m_premultiplied, cur);
            PngRows::filterRow(cur, prev, m_rowBytes, out);
            adler = PngDeflate::adler32(adler, out, m_rowBytes + 1);
            std::swap(prev, cur);
        }
        return deflateBand(scratch.raw.data(), out - scratch.raw.data(), adler, b == 0, b == m_bandCount - 1,
                           band);
    }

    // Row y's pixels [x0, x1) with straight alpha in cur, the row above's in prev, each preceded by the
    // pixel left of x0 (zeros at the row's start, and for the row above the first).
    void loadPiece(int y, int x0, int x1, PieceScratch &s, uint8_t **cur, uint8_t **prev) const
    {
        using PngRows::rowPadding;
        const qsizetype stride = rowPadding + qsizetype(m_piecePixels) * 4;
        *prev = s.rows.data() + rowPadding;
        *cur = s.rows.data() + stride + rowPadding;
        const int left = x0 > 0 ? 1 : 0, count = x1 - x0 + left;
        uint8_t *made = s.pixels.data();
        for (int r = 0; r < 2; ++r) {
            uint8_t *to = r == 0 ? *prev : *cur;
            const int row = y - 1 + r;
            if (row < 0) {
                std::fill(to - 4, to + qsizetype(x1 - x0) * 4, 0);
                continue;
            }
            m_rows.renderSpan(row, x0 - left, count, made);
            if (!left)
                std::fill(to - 4, to, 0);
            PngRows::straightRow(made, count, m_premultiplied, to - 4 * left);
        }
    }

    // The filter of row y, from the costs of all its pieces: once per row, by the thread that makes its
    // first piece; the others wait for it. -1 when the stream stopped.
    int rowFilter(int y, int piece, PieceScratch &s)
    {
        if (piece > 0) {
            std::unique_lock lock(m_lock);
            m_moved.wait(lock, [&] { return m_stop != Stop::None || m_rowFilters[size_t(y)] >= 0; });
            return m_stop != Stop::None ? -1 : m_rowFilters[size_t(y)];
        }
        uint64_t cost[5] = {};
        for (int p = 0; p < m_piecesPerRow; ++p) {
            const int x0 = p * m_piecePixels, x1 = int(std::min<qint64>(m_width, qint64(x0) + m_piecePixels));
            uint8_t *cur, *prev;
            loadPiece(y, x0, x1, s, &cur, &prev);
            PngRows::addFilterCosts(cur, prev, qsizetype(x1 - x0) * 4, cost, s.costs.data());
        }
        const int filter = PngRows::cheapestFilter(cost);
        const std::lock_guard lock(m_lock);
        m_rowFilters[size_t(y)] = int8_t(filter);
        m_moved.notify_all();
        return filter;
    }

    bool makePiece(int b, PieceScratch &s, Band &band)
    {
        const int y = b / m_piecesPerRow, p = b % m_piecesPerRow;
        const int filter = rowFilter(y, p, s);
        if (filter < 0)
            return false; // stopped already
        const int x0 = p * m_piecePixels, x1 = int(std::min<qint64>(m_width, qint64(x0) + m_piecePixels));
        uint8_t *cur, *prev;
        loadPiece(y, x0, x1, s, &cur, &prev);
        const qsizetype n = qsizetype(x1 - x0) * 4;
        uint8_t *out = s.raw.data();
        if (p == 0)
            *out++ = uint8_t(filter);
        PngRows::applyFilter(filter, cur, prev, n, out);
        const qsizetype size = out + n - s.raw.data();
        const uint32_t adler = PngDeflate::adler32(1, s.raw.data(), size);
        return deflateBand(s.raw.data(), size, adler, b == 0, b == m_bandCount - 1, band);
    }

    // Leaves the band in its slot (taking back the slot's old memory for the next one) and, unless
    // another thread is writing already, writes every band that is next in turn.
    void finished(int b, Band &band)
    {
        std::unique_lock lock(m_lock);
        const size_t slot = size_t(b % m_window);
        std::swap(m_slots[slot], band);
        m_ready[slot] = true;
        if (m_writing)
            return;
        m_writing = true;
        while (m_stop == Stop::None && m_nextToWrite < m_bandCount
               && m_ready[size_t(m_nextToWrite % m_window)]) {
            const size_t next = size_t(m_nextToWrite % m_window);
            const Band &ready = m_slots[next];
            // No band can claim this slot until the write below moves the window on.
            lock.unlock();
            const bool ok = m_sink.put(ready.chunk.data(), qsizetype(ready.chunk.size()));
            lock.lock();
            if (!ok) {
                m_stop = Stop::SinkFailed;
                break;
            }
            m_adler = m_nextToWrite == 0 ? ready.adler
                                         : adler32_combine(m_adler, ready.adler, z_off_t(ready.rawSize));
            m_ready[next] = false;
            ++m_nextToWrite;
            m_moved.notify_all();
        }
        m_writing = false;
        m_moved.notify_all();
    }

    void stop(Stop why)
    {
        const std::lock_guard lock(m_lock);
        if (m_stop == Stop::None)
            m_stop = why;
        m_moved.notify_all();
    }

    const PictureRows &m_rows;
    const bool m_premultiplied;
    Sink &m_sink;
    const int m_width, m_height;
    const qsizetype m_rowBytes;
    int m_rowsPerBand = 0, m_bandCount = 0, m_window = 1;
    // For rows made in pieces: pixels a piece, pieces a row (0: whole rows), each row's filter once known.
    int m_piecePixels = 0, m_piecesPerRow = 0;
    std::vector<int8_t> m_rowFilters;

    std::mutex m_lock;
    std::condition_variable m_moved;
    int m_nextToMake = 0, m_nextToWrite = 0;
    bool m_writing = false;
    std::vector<Band> m_slots;
    std::vector<bool> m_ready;
    uLong m_adler = 1;
    Stop m_stop = Stop::None;
};

// A whole picture with straight alpha, whose rows are written as they are.
class StraightImageRows final : public PictureRows
{
public:
    explicit StraightImageRows(QImage image) : m_image(std::move(image)) { }
    int width() const override { return m_image.width(); }
    int height() const override { return m_image.height(); }
    void render(int first, int count, uchar *out, qsizetype stride) const override
    {
        for (int y = 0; y < count; ++y)
            std::memcpy(out + y * stride, m_image.constScanLine(first + y), size_t(m_image.width()) * 4);
    }
    void renderSpan(int y, int first, int count, uchar *out) const override
    {
        std::memcpy(out, m_image.constScanLine(y) + qsizetype(first) * 4, size_t(count) * 4);
    }

private:
    QImage m_image;
};

Status stream(const QImage &image, Sink &sink)
{
    if (image.isNull())
        return Failure { noPicture };
    if (image.pixelFormat().premultiplied() == QPixelFormat::Premultiplied) {
        const std::unique_ptr<PictureRows> rows = rowsOfImage(image);
        if (!rows)
            return Failure { outOfMemory };
        return BandStream(*rows, true, sink).run();
    }
    const QImage straight = BandConversion::converted(image, QImage::Format_RGBA8888);
    if (straight.isNull())
        return Failure { outOfMemory };
    return BandStream(StraightImageRows(straight), false, sink).run();
}

} // namespace

Status write(const PictureRows &rows, QIODevice &device)
{
    DeviceSink sink(device);
    return BandStream(rows, true, sink).run();
}

Result<QByteArray> encode(const PictureRows &rows)
{
    BytesSink sink;
    if (Status made = BandStream(rows, true, sink).run(); !made)
        return Failure { made.reason() };
    return std::move(sink.bytes);
}

Status write(const QImage &image, QIODevice &device)
{
    DeviceSink sink(device);
    return stream(image, sink);
}

Result<QByteArray> encode(const QImage &image)
{
    BytesSink sink;
    if (Status made = stream(image, sink); !made)
        return Failure { made.reason() };
    return std::move(sink.bytes);
}

} // namespace lustrava::PngEncoder
