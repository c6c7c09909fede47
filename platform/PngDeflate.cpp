#include "PngDeflate.h"

#include "ZeroRunDeflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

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

bool deflateBand(const uint8_t *raw, qsizetype size, bool first, bool last, Band &band)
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
    band.adler = isal_adler32(1, raw, uint64_t(size));
    band.rawSize = size;
    return true;
}

} // namespace lustrava::PngDeflate