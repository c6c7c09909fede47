#include "platform/PngDeflate.h"
#include "platform/Kernels.h"
#include "platform/PngRowFilter.h"
#include "platform/ZeroRunDeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace lustrava;

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t bigEndian(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The bytes cut into bands as given, each deflated as a band, the chunks' data joined: one zlib
// stream but for its checksum, which the encoder writes from the bands' own.
struct Stream
{
    Bytes data;
    uint32_t adler = 1;
    bool chunksOk = true;
};

Stream deflated(const Bytes &raw, const std::vector<size_t> &cuts)
{
    Stream stream;
    size_t at = 0;
    for (size_t b = 0; b <= cuts.size(); ++b) {
        const size_t end = b < cuts.size() ? cuts[b] : raw.size();
        PngDeflate::Band band;
        const bool made = PngDeflate::deflateBand(
            raw.data() + at, qsizetype(end - at),
            PngDeflate::adler32(1, raw.data() + at, qsizetype(end - at)), b == 0, b == cuts.size(), band);
        EXPECT_TRUE(made);
        const Bytes &chunk = band.chunk;
        const uint32_t size = bigEndian(chunk.data());
        const bool ok = made && chunk.size() == size + 12 && std::memcmp(chunk.data() + 4, "IDAT", 4) == 0
            && crc32(0, chunk.data() + 4, uInt(size + 4)) == bigEndian(chunk.data() + 8 + size)
            && band.rawSize == qsizetype(end - at)
            && band.adler == adler32(1, raw.data() + at, uInt(end - at));
        stream.chunksOk = stream.chunksOk && ok;
        if (ok)
            stream.data.insert(stream.data.end(), chunk.begin() + 8, chunk.end() - 4);
        stream.adler = uint32_t(adler32_combine(stream.adler, band.adler, z_off_t(end - at)));
        at = end;
    }
    const uint8_t trailer[4] = { uint8_t(stream.adler >> 24), uint8_t(stream.adler >> 16),
                                 uint8_t(stream.adler >> 8), uint8_t(stream.adler) };
    stream.data.insert(stream.data.end(), trailer, trailer + 4);
    return stream;
}

// zlib's inflate of the whole stream, empty unless it is one valid stream that ends where it should.
Bytes inflated(const Bytes &stream, size_t expected)
{
    Bytes out(expected + 1);
    z_stream zs {};
    inflateInit(&zs);
    zs.next_in = const_cast<Bytef *>(stream.data());
    zs.avail_in = uInt(stream.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    const int result = inflate(&zs, Z_FINISH);
    const bool whole = result == Z_STREAM_END && zs.avail_in == 0;
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return whole ? out : Bytes();
}

size_t zlibFastestSize(const Bytes &raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 1);
    return size;
}

// Filtered rows as the encoder makes them: smooth residuals with grain, a row's filter byte in front.
Bytes residualRows(int rowBytes, int rows, std::mt19937 &rng)
{
    Bytes raw;
    std::geometric_distribution<int> grain(0.3);
    for (int y = 0; y < rows; ++y) {
        raw.push_back(uint8_t(rng() % 5));
        for (int i = 0; i < rowBytes; ++i) {
            const int v = grain(rng);
            raw.push_back(uint8_t(rng() % 2 ? v : -v));
        }
    }
    return raw;
}

// Zero runs of every length around the edges: the shortest runs coded as copies, copies of 258, and
// remainders under three that must go as literals.
Bytes zeroRuns()
{
    Bytes raw;
    for (int length :
         { 1,   2,   3,   6,   7,   8,   9,   10,  11,  15,  16,  17,  18,  19,   20,    258,   259,  260,
           261, 262, 263, 264, 273, 274, 275, 516, 517, 518, 519, 520, 521, 4000, 65535, 65536, 70001 }) {
        raw.insert(raw.end(), size_t(length), 0);
        raw.push_back(uint8_t(length | 1));
    }
    return raw;
}

struct Case
{
    const char *name;
    std::function<Bytes(std::mt19937 &)> make;
};

TEST(PngDeflate, BandsJoinIntoOneStreamOfTheSameBytes)
{
    const Case cases[] = {
        { "one byte",
          [](std::mt19937 &) {
              return Bytes { 7 };
          } },
        { "one zero",
          [](std::mt19937 &) {
              return Bytes { 0 };
          } },
        { "zeros",
          [](std::mt19937 &) {
              return Bytes(size_t(3) << 20, 0);
          } },
        { "zero runs",
          [](std::mt19937 &) {
              return zeroRuns();
          } },
        // Noise saves nothing: stored blocks, of which one band needs more than one.
        { "noise",
          [](std::mt19937 &rng) {
              Bytes raw(200000);
              for (uint8_t &b : raw)
                  b = uint8_t(rng());
              return raw;
          } },
        { "residuals",
          [](std::mt19937 &rng) {
              return residualRows(4 * 997, 300, rng);
          } },
        // Every byte value, most of them rare enough to want codes longer than the limit.
        { "skewed",
          [](std::mt19937 &rng) {
              Bytes raw;
              for (int v = 0; v < 256; ++v)
                  raw.push_back(uint8_t(v));
              std::geometric_distribution<int> rare(0.5);
              for (int i = 0; i < 900000; ++i)
                  raw.push_back(uint8_t(std::min(255, rare(rng))));
              return raw;
          } },
        // Stretches of literals of every length between runs, of short codes with rare bytes among them in
        // a share that changes from stretch to stretch: eights of codes that fit one step of the writer,
        // eights that do not, and fours that do not.
        { "long codes among short",
          [](std::mt19937 &rng) {
              Bytes raw;
              std::geometric_distribution<int> rare(0.02);
              for (int stretch = 0; raw.size() < 600000; ++stretch) {
                  const int share = int(rng() % 4);
                  const int length = 1 + int(rng() % 300);
                  for (int k = 0; k < length; ++k) {
                      const bool odd = share > 0 && int(rng() % 8) < 2 * share - 1;
                      raw.push_back(uint8_t(odd ? 16 + std::min(239, rare(rng)) : 1 + rng() % 3));
                  }
                  raw.insert(raw.end(), size_t(16 + rng() % 40), 0);
              }
              return raw;
          } },
        // A transparent page with short bright strokes: long runs meeting busy stretches.
        { "flat",
          [](std::mt19937 &rng) {
              Bytes raw(1500000, 0);
              for (size_t at = 0; at + 40 < raw.size(); at += 7 + rng() % 3000)
                  for (int k = 0; k < int(rng() % 40); ++k)
                      raw[at + size_t(k)] = uint8_t(rng() % 3 == 0 ? 255 : rng());
              return raw;
          } },
    };
    for (const Case &c : cases)
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            std::mt19937 rng(seed);
            const Bytes raw = c.make(rng);
            // One band, bands at odd places, and the encoder's own size.
            std::vector<std::vector<size_t>> cuttings = { {} };
            std::vector<size_t> odd, even;
            for (size_t at = 1 + rng() % 5000; at < raw.size(); at += 1 + rng() % 400000)
                odd.push_back(at);
            for (size_t at = size_t(PngDeflate::bandBytes); at < raw.size();
                 at += size_t(PngDeflate::bandBytes))
                even.push_back(at);
            cuttings.push_back(odd);
            cuttings.push_back(even);
            for (const std::vector<size_t> &cuts : cuttings) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << " seed " << seed << " bands " << cuts.size() + 1);
                const Stream stream = deflated(raw, cuts);
                EXPECT_TRUE(stream.chunksOk);
                // Every form of the kernels makes the same file.
                for (Kernels kernels : runnableKernels()) {
                    const ScopedKernelsForTesting use(kernels);
                    EXPECT_TRUE(deflated(raw, cuts).data == stream.data) << kernelsName(kernels);
                }
                EXPECT_TRUE(inflated(stream.data, raw.size()) == raw);
                // Bounded even where nothing compresses: stored blocks and a few bytes a band.
                EXPECT_LE(stream.data.size(), raw.size() + raw.size() / 1000 + 64 * (cuts.size() + 1));
            }
        }
}

// The running checksum as zlib makes it, in every form, over lengths around the vector code's steps and
// its stretches between two modulos, from bytes of 255 (the largest sums) and random ones, continued
// from any earlier value.
TEST(PngDeflate, ChecksumsAsZlibDoes)
{
    std::mt19937 rng(4);
    for (int fill = 0; fill < 2; ++fill)
        for (size_t size : { 0, 1, 2, 63, 64, 65, 127, 128, 4095, 5503, 5504, 5505, 5552, 5553, 11008, 11009,
                             70001, 1 << 20 }) {
            Bytes raw(size, 255);
            if (fill == 1)
                for (uint8_t &b : raw)
                    b = uint8_t(rng());
            const uint32_t start = rng() % 3 == 0 ? 1 : uint32_t(adler32(1, raw.data(), uInt(size / 3)));
            const uint32_t expected = uint32_t(adler32(start, raw.data(), uInt(size)));
            for (Kernels kernels : runnableKernels()) {
                const ScopedKernelsForTesting use(kernels);
                ASSERT_EQ(PngDeflate::adler32(start, raw.data(), qsizetype(size)), expected)
                    << kernelsName(kernels) << " size " << size << " fill " << fill;
                // From a misaligned start too.
                if (size > 1) {
                    ASSERT_EQ(PngDeflate::adler32(start, raw.data() + 1, qsizetype(size - 1)),
                              uint32_t(adler32(start, raw.data() + 1, uInt(size - 1))))
                        << kernelsName(kernels) << " size " << size;
                }
            }
        }
}

// Filtered rows of a flat picture, as the text road makes them: a transparent page with blocks of a few
// colours whose edges take any alpha.
Bytes flatRows(int width, int height, std::mt19937 &rng)
{
    const int n = width * 4;
    std::vector<Bytes> pixels(size_t(height), Bytes(size_t(n), 0));
    const uint8_t colours[3][3] = { { 255, 255, 255 }, { 200, 30, 40 }, { 20, 90, 220 } };
    for (int block = 0; block < width * height / 3000; ++block) {
        const int x0 = int(rng() % uint32_t(width)), y0 = int(rng() % uint32_t(height));
        const int w = 2 + int(rng() % 40), h = 2 + int(rng() % 30);
        const uint8_t *c = colours[rng() % 3];
        for (int y = y0; y < std::min(height, y0 + h); ++y)
            for (int x = x0; x < std::min(width, x0 + w); ++x) {
                const bool edge = x == x0 || y == y0 || x == x0 + w - 1 || y == y0 + h - 1;
                const int a = edge ? int(rng() % 256) : 255;
                uint8_t *p = &pixels[size_t(y)][size_t(x) * 4];
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t((c[k] * a + 127) / 255);
                p[3] = uint8_t(a);
            }
    }
    Bytes raw, zeros(size_t(n) + PngRows::rowPadding, 0);
    Bytes prev(size_t(n) + PngRows::rowPadding, 0), cur(prev), out(size_t(n) + 1);
    for (int y = 0; y < height; ++y) {
        PngRows::straightRow(pixels[size_t(y)].data(), width, true, cur.data() + PngRows::rowPadding);
        PngRows::filterRow(cur.data() + PngRows::rowPadding, prev.data() + PngRows::rowPadding, n,
                           out.data());
        raw.insert(raw.end(), out.begin(), out.end());
        std::swap(prev, cur);
    }
    return raw;
}

// What the encoder is for: filtered rows of photos and of flat pictures stay within 15 % of what zlib's
// fastest effort makes of them.
TEST(PngDeflate, StaysCloseToZlibsFastestOnFilteredRows)
{
    std::mt19937 rng(11);
    for (const Bytes &raw : { residualRows(4 * 1500, 400, rng), flatRows(1700, 900, rng) }) {
        std::vector<size_t> cuts;
        for (size_t at = size_t(PngDeflate::bandBytes); at < raw.size(); at += size_t(PngDeflate::bandBytes))
            cuts.push_back(at);
        const Stream stream = deflated(raw, cuts);
        const size_t reference = zlibFastestSize(raw);
        EXPECT_LE(double(stream.data.size()), 1.15 * double(reference))
            << stream.data.size() << " against " << reference;
    }
}

} // namespace
