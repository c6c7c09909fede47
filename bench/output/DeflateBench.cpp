// Deflaters side by side on the filtered rows a PNG of the full-size composite holds, cut into the
// encoder's 1 MiB bands and deflated on all cores: zlib's fastest effort (the plain reference), zlib's
// run-length and Huffman-only strategies, ISA-L's levels 0 to 3 (level 0 also with a Huffman table made
// per band from its histogram), libdeflate's fastest (whole bands only: it cannot flush, so its bands
// could not be joined into one stream), and the encoder's own: literals and zero runs with one
// length-limited Huffman code per band. Photo and text composites; "bytes" is the stream's size.
//   taskset -c 2,3 bench_deflate --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "platform/Parallel.h"
#include "platform/PngDeflate.h"
#include "platform/PngEncoder.h"

#include "OutputPictures.h"

#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <vector>

using namespace lustrava;

namespace {

// Each byte is widened to uint32_t before its shift, because a top byte of 128 or more shifted by
// 24 as a plain int would run into the sign bit.
uint32_t bigEndian(const uchar *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The filtered rows of our own PNG of the picture, cut into the encoder's bands.
struct Rows
{
    QByteArray bytes;
    std::vector<qsizetype> bandStarts;
};

// Encodes the picture, gathers its IDAT data and inflates that again, so the deflaters get the
// bytes the encoder itself compresses: filtered rows, each still led by its filter type byte.
Rows filteredRows(const Bitmap &picture)
{
    const QByteArray png = PngEncoder::encode(picture.image()).valueOr({});
    QByteArray stream;
    const auto *p = reinterpret_cast<const uchar *>(png.constData());
    // Starts behind the 8-byte PNG signature. A chunk is a 4-byte length, a 4-byte type, the data
    // and a 4-byte CRC, so the step is 12 plus the length: an IHDR of 13 data bytes takes the
    // position from 8 to 33.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const uint32_t size = bigEndian(p + at);
        // The IDAT chunks are pieces of one zlib stream, so they are strung together before
        // anything is inflated.
        if (std::memcmp(p + at + 4, "IDAT", 4) == 0)
            stream.append(png.constData() + at + 8, size);
        at += 12 + size;
    }
    Rows rows;
    // Four bytes a pixel and the filter byte: 24001 for a picture 6000 wide.
    const qsizetype rowBytes = qsizetype(picture.width()) * 4 + 1;
    rows.bytes.resize(rowBytes * picture.height());
    uLongf size = uLongf(rows.bytes.size());
    uncompress(reinterpret_cast<Bytef *>(rows.bytes.data()), &size,
               reinterpret_cast<const Bytef *>(stream.constData()), uLong(stream.size()));
    // At 24001 bytes a row this gives 43 rows, or 1032043 bytes a band; 8000 rows then make 187
    // bands, the last of 2 rows. The lower limit of 1 matters for rows longer than 1 MiB: a step
    // of 0 would keep the loop below from ending.
    const qsizetype rowsPerBand = std::max<qsizetype>(1, (qsizetype(1) << 20) / rowBytes);
    for (qsizetype at = 0; at < rows.bytes.size(); at += rowsPerBand * rowBytes)
        rows.bandStarts.push_back(at);
    // The closing entry lets band b run from entry b to entry b + 1 without a special case for the
    // last; the band count is therefore one less than the number of entries.
    rows.bandStarts.push_back(rows.bytes.size());
    return rows;
}

// The first call prepares both pictures, whichever is asked for; later calls only choose between
// them.
const Rows &rowsOf(bool text)
{
    static const Rows photo = filteredRows(bench::photoComposite());
    static const Rows flat = filteredRows(bench::textComposite());
    return text ? flat : photo;
}

using Deflater = qsizetype (*)(const uint8_t *in, qsizetype size, bool last, std::vector<uint8_t> &out);

qsizetype zlibBand(const uint8_t *in, qsizetype size, bool last, std::vector<uint8_t> &out, int strategy)
{
    z_stream zs {};
    // Negative window bits ask for raw deflate without zlib's header and checksum, which a band in
    // the middle of a stream must not carry.
    deflateInit2(&zs, 1, Z_DEFLATED, -15, 9, strategy);
    // The spare bytes leave room for the empty stored block that a sync flush appends.
    out.resize(deflateBound(&zs, uLong(size)) + 16);
    zs.next_in = const_cast<Bytef *>(in);
    zs.avail_in = uInt(size);
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    // A sync flush ends on a byte boundary without marking a final block, so another band's output
    // could follow; only the last band finishes the stream.
    deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    const qsizetype n = qsizetype(zs.total_out);
    deflateEnd(&zs);
    return n;
}

// The template arguments make each variant a plain function that fits Deflater. At level 0,
// extraLarge changes nothing.
template<int level, bool ownTable, bool extraLarge = false>
qsizetype isalBand(const uint8_t *in, qsizetype size, bool last, std::vector<uint8_t> &out)
{
    static const uint32_t bufferSizes[]
        = { ISAL_DEF_LVL0_DEFAULT, extraLarge ? ISAL_DEF_LVL1_EXTRA_LARGE : ISAL_DEF_LVL1_DEFAULT,
            extraLarge ? ISAL_DEF_LVL2_EXTRA_LARGE : ISAL_DEF_LVL2_DEFAULT,
            extraLarge ? ISAL_DEF_LVL3_EXTRA_LARGE : ISAL_DEF_LVL3_DEFAULT };
    // Kept per thread and per variant, so the allocation is not repeated for every band. The extra
    // byte keeps the vector from being empty where a level needs no buffer.
    thread_local std::vector<uint8_t> levelBuffer(bufferSizes[level] + 1);
    thread_local isal_hufftables table;
    isal_zstream zs;
    isal_deflate_init(&zs);
    zs.level = level;
    zs.level_buf = levelBuffer.data();
    zs.level_buf_size = bufferSizes[level];
    // Costs a pass over the whole band before deflating, which is part of the measured time. The
    // table must outlive this block, since the stream only points to it.
    if (ownTable) {
        isal_huff_histogram histogram {};
        isal_update_histogram(const_cast<uint8_t *>(in), int(size), &histogram);
        isal_create_hufftables(&table, &histogram);
        zs.hufftables = &table;
    }
    zs.flush = SYNC_FLUSH;
    zs.end_of_stream = last;
    out.resize(size_t(size + size / 64 + 1024));
    zs.next_in = const_cast<uint8_t *>(in);
    zs.avail_in = uint32_t(size);
    zs.next_out = out.data();
    zs.avail_out = uint32_t(out.size());
    // Consumed input is not enough, as output may still be pending: a flushed band is complete
    // once the state is back at a new header, the last one at the end state. A full output buffer
    // counts as failure.
    while (zs.avail_in > 0 || zs.internal_state.state != (last ? ZSTATE_END : ZSTATE_NEW_HDR))
        if (isal_deflate(&zs) != COMP_OK || zs.avail_out == 0)
            return -1;
    return qsizetype(zs.total_out);
}

// The unnamed flag is ignored: every band becomes a finished stream of its own.
qsizetype libdeflateBand(const uint8_t *in, qsizetype size, bool, std::vector<uint8_t> &out)
{
    thread_local libdeflate_compressor *compressor = libdeflate_alloc_compressor(1);
    out.resize(libdeflate_deflate_compress_bound(compressor, size_t(size)));
    return qsizetype(libdeflate_deflate_compress(compressor, in, size_t(size), out.data(), out.size()));
}

// What the encoder uses: literals and runs of zeros, one Huffman code per band.
qsizetype ourBand(const uint8_t *in, qsizetype size, bool last, std::vector<uint8_t> &)
{
    thread_local PngDeflate::Band band;
    // The 12 bytes taken off are the PNG chunk's length, type and CRC, leaving a size comparable
    // with the others. The Adler-32 is computed within the timed call, work the other deflaters do
    // not have.
    return PngDeflate::deflateBand(in, size, PngDeflate::adler32(1, in, size), false, last, band)
        ? qsizetype(band.chunk.size()) - 12
        : -1;
}

// Fetches the rows before the clock starts, so preparing the pictures is not timed. Each band
// writes only its own entry in sizes, so the threads need no lock.
void run(benchmark::State &state, Deflater deflater)
{
    const Rows &rows = rowsOf(state.range(0) != 0);
    const int bands = int(rows.bandStarts.size()) - 1;
    std::vector<qsizetype> sizes(static_cast<size_t>(bands), 0);
    const bench::CpuClock clock;
    for (auto _ : state) {
        parallelRows(
            bands,
            [&](int begin, int end) {
                // One buffer serves all bands of this range; only the sizes outlive it.
                std::vector<uint8_t> out;
                for (int b = begin; b < end; ++b) {
                    const qsizetype at = rows.bandStarts[size_t(b)];
                    sizes[size_t(b)]
                        = deflater(reinterpret_cast<const uint8_t *>(rows.bytes.constData()) + at,
                                   rows.bandStarts[size_t(b) + 1] - at, b == bands - 1, out);
                }
            },
            1);
    }
    clock.report(state);
    // The sizes are those of the last iteration, as each one overwrites them.
    qsizetype total = 0;
    for (qsizetype s : sizes)
        total += s;
    state.counters["bytes"] = double(total);
    state.counters["raw"] = double(rows.bytes.size());
    state.SetLabel(state.range(0) ? "text" : "photo");
}

void BM_ZlibLevel1(benchmark::State &state)
{
    run(state, [](const uint8_t *in, qsizetype size, bool last, std::vector<uint8_t> &out) {
        return zlibBand(in, size, last, out, Z_DEFAULT_STRATEGY);
    });
}
void BM_ZlibRunLength(benchmark::State &state)
{
    run(state, [](const uint8_t *in, qsizetype size, bool last, std::vector<uint8_t> &out) {
        return zlibBand(in, size, last, out, Z_RLE);
    });
}
void BM_ZlibHuffmanOnly(benchmark::State &state)
{
    run(state, [](const uint8_t *in, qsizetype size, bool last, std::vector<uint8_t> &out) {
        return zlibBand(in, size, last, out, Z_HUFFMAN_ONLY);
    });
}
void BM_IsalLevel0(benchmark::State &state)
{
    run(state, isalBand<0, false>);
}
void BM_IsalLevel0OwnTable(benchmark::State &state)
{
    run(state, isalBand<0, true>);
}
void BM_IsalLevel1(benchmark::State &state)
{
    run(state, isalBand<1, false>);
}
void BM_IsalLevel1ExtraLarge(benchmark::State &state)
{
    run(state, isalBand<1, false, true>);
}
void BM_IsalLevel2(benchmark::State &state)
{
    run(state, isalBand<2, false>);
}
void BM_IsalLevel3(benchmark::State &state)
{
    run(state, isalBand<3, false>);
}
void BM_LibdeflateLevel1(benchmark::State &state)
{
    run(state, libdeflateBand);
}
void BM_ZeroRunsHuffman(benchmark::State &state)
{
    run(state, ourBand);
}

// Argument 0 is the photo, 1 the text picture. Real time is used because the calling thread's CPU
// time would miss work done on other threads.
#define DEFLATER(name) BENCHMARK(name)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()
DEFLATER(BM_ZlibLevel1);
DEFLATER(BM_ZlibRunLength);
DEFLATER(BM_ZlibHuffmanOnly);
DEFLATER(BM_IsalLevel0);
DEFLATER(BM_IsalLevel0OwnTable);
DEFLATER(BM_IsalLevel1);
DEFLATER(BM_IsalLevel1ExtraLarge);
DEFLATER(BM_IsalLevel2);
DEFLATER(BM_IsalLevel3);
DEFLATER(BM_LibdeflateLevel1);
DEFLATER(BM_ZeroRunsHuffman);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}
