#include "PngDeflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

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

// Each band is its own deflate stream made by ISA-L, whose level 1 runs several times faster than
// zlib's fastest for files a few per cent larger. Every band but the last ends byte-aligned on a sync
// flush's empty stored block, so the bands join into one stream; a band depends only on its own rows.
bool deflateBand(const uint8_t *raw, qsizetype size, bool first, bool last, Band &band)
{
    thread_local std::vector<uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream zs;
    isal_deflate_init(&zs);
    zs.level = 1;
    zs.level_buf = levelBuffer.data();
    zs.level_buf_size = uint32_t(levelBuffer.size());
    zs.flush = SYNC_FLUSH;
    zs.end_of_stream = last ? 1 : 0;
    zs.gzip_flag = IGZIP_DEFLATE;
    // Length and type, the stream's header in the first band, and the CRC after the data. Stored
    // blocks bound what incompressible rows can grow to. The chunk is made in a buffer the thread keeps,
    // so that only its compressed size is ever newly allocated.
    const qsizetype head = 8 + (first ? 2 : 0);
    const qsizetype bound = size + size / 64 + 1024;
    thread_local std::vector<uint8_t> scratch;
    if (scratch.size() < size_t(head + bound + 4))
        scratch.resize(size_t(head + bound + 4));
    uint8_t *chunk = scratch.data();
    std::memcpy(chunk + 4, "IDAT", 4);
    if (first) {
        // CMF: deflate with a 32 KiB window; FLG: the fastest effort, made a multiple of 31 by FCHECK.
        chunk[8] = 0x78;
        chunk[9] = 0x01;
    }
    zs.next_in = const_cast<uint8_t *>(raw);
    zs.avail_in = uint32_t(size);
    zs.next_out = chunk + head;
    zs.avail_out = uint32_t(bound);
    // One call takes all the input when the output has room; the loop is for the flush's last bytes.
    const uint32_t finished = last ? ZSTATE_END : ZSTATE_NEW_HDR;
    for (int round = 0; zs.avail_in > 0 || zs.internal_state.state != finished; ++round)
        if (round == 4 || isal_deflate(&zs) != COMP_OK || zs.avail_out == 0)
            return false;
    const qsizetype dataSize = head - 8 + qsizetype(zs.total_out);
    putUint32(chunk, uint32_t(dataSize));
    putUint32(chunk + 8 + dataSize, chunkCrc(chunk + 4, 4 + dataSize));
    band.chunk.assign(chunk, chunk + 12 + dataSize);
    band.adler = isal_adler32(1, raw, uint64_t(size));
    band.rawSize = size;
    return true;
}

} // namespace lustrava::PngDeflate
