#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

// The deflate side of PNG writing: bands of filtered rows made into IDAT chunks that join into one
// zlib stream.
namespace lustrava::PngDeflate {

// Raw bytes per independently deflated band: large enough that a band's own code and its header cost
// nothing noticeable, small enough to keep every core busy on ordinary pictures.
constexpr qsizetype bandBytes = qsizetype(1) << 20;

void putUint32(uint8_t *p, uint32_t v);

// A chunk's CRC covers its type and data.
uint32_t chunkCrc(const uint8_t *typeAndData, qsizetype size);

// One band's IDAT chunk, complete with length and CRC, and the checksum of its raw bytes.
struct Band
{
    std::vector<uint8_t> chunk;
    uint32_t adler = 1;
    qsizetype rawSize = 0;
    bool ok = false;
};

// Deflates size raw (filtered) bytes into band as literals and runs of zeros with the band's own
// Huffman code, or stored when that saves nothing; the first band carries the zlib header, the last
// ends the stream. The bytes depend on the band's bytes alone. adler is the raw bytes' checksum, which
// the caller makes while they are still in the cache. False when memory runs out.
bool deflateBand(const uint8_t *raw, qsizetype size, uint32_t adler, bool first, bool last, Band &band);

// The running checksum of a stream's raw bytes, given the checksum of those before them (1 for none).
uint32_t adler32(uint32_t adler, const uint8_t *raw, qsizetype size);

} // namespace lustrava::PngDeflate
