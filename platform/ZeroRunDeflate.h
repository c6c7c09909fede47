#pragma once

#include <QtGlobal>

#include <cstdint>

// Deflate blocks for filtered PNG rows: literals and runs of zeros (a zero, then copies of the byte
// before it) with one length-limited Huffman code made from the bytes' own counts, or stored blocks
// when that saves nothing.
namespace lustrava::ZeroRunDeflate {

// The most bytes deflate writes for size raw bytes, with room for its last whole-word store.
qsizetype bound(qsizetype size);

// Writes the bytes' blocks at out and returns their end. They start and end on a byte: unless last,
// they end with a sync flush's empty stored block, so that the next bytes' blocks join them in one
// stream. The written bytes depend on the raw bytes alone, not on the form of activeKernels() taken.
uint8_t *deflate(const uint8_t *raw, qsizetype size, bool last, uint8_t *out);

} // namespace lustrava::ZeroRunDeflate
