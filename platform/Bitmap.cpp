/*
 * Describes a QImage's layout in the graphics library's terms and allocates the pixel memory for
 * pictures in the result layout. allocateResultImage() takes a buffer from BufferPool, which
 * reuses a kept one of fitting size or asks allocateZeroed(); the QImage gets a cleanup function
 * that hands the buffer back when its last copy goes. The free list is shared by all threads under
 * a mutex. A buffer must be freed with the size it was allocated with, since that size decides how
 * it is freed.
 */
#include "Bitmap.h"

#include "BandConversion.h"
#include "Parallel.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace lustrava {

Bitmap::Bitmap(QImage image) : m_image(std::move(image)) { }

int Bitmap::bitsPerComponent() const
{
    switch (m_image.format()) {
    case QImage::Format_Invalid:
        return 0;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
        return 16;
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
        return 16;
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return 32;
    // Formats not listed count as 8 bits, so one with another channel width needs its own case.
    default:
        return 8;
    }
}

// For the ARGB32 formats, First refers to the 32-bit value, whose top byte is alpha; for the
// RGBA8888 formats, Last refers to the order of bytes in memory.
AlphaInfo Bitmap::alphaInfo() const
{
    switch (m_image.format()) {
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBA64_Premultiplied:
        return AlphaInfo::PremultipliedLast;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA64:
        return AlphaInfo::Last;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBX64:
        return AlphaInfo::NoneSkipLast;
    case QImage::Format_Alpha8:
        return AlphaInfo::Only;
    case QImage::Format_ARGB32_Premultiplied:
        return AlphaInfo::PremultipliedFirst;
    case QImage::Format_ARGB32:
        return AlphaInfo::First;
    case QImage::Format_RGB32:
        return AlphaInfo::NoneSkipFirst;
    default:
        return AlphaInfo::None;
    }
}

ColorModel Bitmap::colorSpace() const
{
    switch (m_image.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return ColorModel::Gray;
    case QImage::Format_Invalid:
    // Coverage values and table indices are not colours in themselves, so these are neither gray
    // nor RGB.
    case QImage::Format_Alpha8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return ColorModel::Other;
    default:
        return ColorModel::DeviceRGB;
    }
}

QByteArray Bitmap::copyData() const
{
    if (isNull())
        return {};
    // The size includes row padding: a row of 5 pixels at 3 bytes is stored in 16 bytes, not 15.
    // Readers have to step by bytesPerRow().
    return QByteArray(reinterpret_cast<const char *>(m_image.constBits()), m_image.sizeInBytes());
}

// Returns a bitmap sharing these pixels if the layout already fits. A null result can also mean
// that memory ran out, so callers check it.
Bitmap Bitmap::toResultLayout() const
{
    if (isNull() || isResultLayout())
        return *this;
    QImage converted = BandConversion::converted(m_image, QImage::Format_RGBA8888_Premultiplied);
    if (converted.isNull())
        return {};
    return Bitmap(std::move(converted));
}

namespace {

// Big buffers are mapped directly and asked for huge pages: a 200 MB canvas then costs a few hundred
// page faults instead of fifty thousand, and the tilt's slanted reads miss the TLB far less.
constexpr size_t hugePage = 2 * 1024 * 1024;

void *allocateZeroed(size_t bytes, Pages pages)
{
    if (bytes < 2 * hugePage)
        return std::calloc(bytes, 1);
    // Rounded up to whole huge pages: 5 MiB maps 6 MiB. An anonymous mapping starts out zeroed, as
    // calloc's memory does.
    const size_t mapped = (bytes + hugePage - 1) / hugePage * hugePage;
    void *memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    // Only a hint: if the kernel declines, the mapping works with small pages, so the result is
    // ignored.
    if (pages == Pages::Huge)
        madvise(memory, mapped, MADV_HUGEPAGE);
    return memory;
}

// Needs the same byte count that allocateZeroed() was given: it chooses between free and munmap,
// and the mapped length is worked out from it again.
void freeZeroed(void *memory, size_t bytes)
{
    if (bytes < 2 * hugePage) {
        std::free(memory);
        return;
    }
    munmap(memory, (bytes + hugePage - 1) / hugePage * hugePage);
}

// Large pixel buffers are recycled: a fresh mapping costs a page fault per 4 KB, which for a preview
// rebuild costs more than clearing a buffer that is already mapped.
class BufferPool
{
public:
    // Buffers outside smallest to largest are never kept; kept and keptBuffers bound the bytes and
    // the number of those that are.
    static constexpr size_t smallest = 256 * 1024;
    static constexpr size_t largest = 64 * 1024 * 1024;
    static constexpr size_t kept = 96 * 1024 * 1024;
    static constexpr size_t keptBuffers = 4;

    struct Buffer
    {
        void *memory;
        // The size allocated, which for a reused buffer can exceed what its present user asked
        // for.
        size_t bytes;
    };

    static BufferPool &instance()
    {
        static BufferPool pool;
        return pool;
    }

    ~BufferPool()
    {
        std::lock_guard lock(m_mutex);
        for (const Buffer &b : m_free)
            freeZeroed(b.memory, b.bytes);
        m_free.clear();
        m_keptBytes = 0;
        s_gone = true; // pictures that outlive the pool free their own memory
    }

    // The returned Buffer belongs to the caller until giveBack(). Fresh memory is zeroed already,
    // so only a reused buffer needs clearing, and pages has no effect on a reused one.
    Buffer *acquire(size_t bytes, bool zeroed, Pages pages)
    {
        if (bytes >= smallest && bytes <= largest) {
            std::unique_lock lock(m_mutex);
            for (auto it = m_free.begin(); it != m_free.end(); ++it) {
                // A request for 1 MiB accepts up to 1.25 MiB, so a small picture does not tie up a
                // large buffer.
                if (it->bytes >= bytes && it->bytes <= bytes + bytes / 4) {
                    Buffer *b = new Buffer(*it);
                    m_keptBytes -= it->bytes;
                    m_free.erase(it);
                    // Clearing can take a while and the buffer has left the list, so other threads
                    // need not wait for it.
                    lock.unlock();
                    if (zeroed)
                        clear(static_cast<uchar *>(b->memory), bytes);
                    return b;
                }
            }
        }
        void *memory = allocateZeroed(bytes, pages);
        return memory ? new Buffer { memory, bytes } : nullptr;
    }

    // Takes a buffer back; once the pool itself is gone at exit, frees it instead.
    static void giveBack(Buffer *b)
    {
        if (s_gone) {
            freeZeroed(b->memory, b->bytes);
            delete b;
            return;
        }
        instance().release(b);
    }

    void release(Buffer *b)
    {
        if (b->bytes >= smallest && b->bytes <= largest) {
            std::lock_guard lock(m_mutex);
            // The oldest buffers go first. With 60 and 30 MiB kept, a returned 20 MiB would make
            // 110, over the 96 allowed; dropping the 60 leaves 30 + 20 = 50.
            while (!m_free.empty() && (m_keptBytes + b->bytes > kept || m_free.size() >= keptBuffers)) {
                freeZeroed(m_free.front().memory, m_free.front().bytes);
                m_keptBytes -= m_free.front().bytes;
                m_free.erase(m_free.begin());
            }
            if (m_keptBytes + b->bytes <= kept) {
                m_free.push_back(*b);
                m_keptBytes += b->bytes;
                // Only the record is deleted; the memory lives on in m_free.
                delete b;
                return;
            }
        }
        freeZeroed(b->memory, b->bytes);
        delete b;
    }

private:
    static void clear(uchar *memory, size_t bytes)
    {
        constexpr size_t band = 1 << 20;
        const int bands = int((bytes + band - 1) / band);
        parallelRows(
            bands,
            [&](int begin, int end) {
                // 2.5 MiB makes three bands, and the min ends the last one at 2.5 MiB rather than
                // 3.
                const size_t from = size_t(begin) * band, to = std::min(bytes, size_t(end) * band);
                std::memset(memory + from, 0, to - from);
            },
            1);
    }

    // A static of trivial type, so it can still be read after the pool has been destroyed.
    static inline bool s_gone = false;
    std::mutex m_mutex;
    // Oldest first. m_mutex guards this list and m_keptBytes, which is the sum of its sizes.
    std::vector<Buffer> m_free;
    size_t m_keptBytes = 0;
};

} // namespace

QImage allocateResultImage(int width, int height, Contents contents, Pages pages)
{
    // Multiplied in 64 bits: 50000 × 50000 would overflow an int before it could be refused.
    if (width <= 0 || height <= 0 || qint64(width) * height > maxCanvasPixels)
        return {};
    const size_t bytes = size_t(width) * size_t(height) * 4;
    BufferPool::Buffer *buffer = BufferPool::instance().acquire(bytes, contents == Contents::Zeroed, pages);
    if (!buffer)
        return {};
    // Rows are width * 4 bytes with no padding. Qt calls the cleanup function once the last image
    // sharing these pixels is gone.
    QImage image(
        static_cast<uchar *>(buffer->memory), width, height, qsizetype(width) * 4,
        QImage::Format_RGBA8888_Premultiplied,
        [](void *b) { BufferPool::giveBack(static_cast<BufferPool::Buffer *>(b)); }, buffer);
    // A null image has not taken over the buffer, so it is handed back here.
    if (image.isNull())
        BufferPool::giveBack(buffer);
    return image;
}

} // namespace lustrava
