#pragma once

#include <cstdint>

// Length-limited Huffman codes for deflate blocks.
namespace lustrava::HuffmanCode {

// Code lengths for the symbols' counts, none over limit, zero for a symbol never counted. At least two
// symbols get a code, so the code is always complete, as every decoder wants it. Equal counts go by
// symbol order, so that the same counts always give the same lengths. There are at most 2^limit symbols.
void codeLengths(const uint64_t *counts, int symbols, int limit, uint8_t *lengths);

// Deflate's canonical codes for the lengths, bit-reversed, ready to be written least significant bit
// first.
void canonicalCodes(const uint8_t *lengths, int symbols, uint16_t *codes);

} // namespace lustrava::HuffmanCode
