#pragma once

#include <QByteArray>

#include <memory>
#include <span>
#include <vector>

// TIFF's LZW with its horizontal predictor, for strips of 8-bit, four-sample pixels: codes of 9 to 12
// bits written from the high bit down, the width growing one code early, a clear code first and
// whenever the table fills. Strings are looked up in a table that may miss one, which then goes out
// as shorter strings: any LZW reader gives back the same bytes.
namespace lustrava::TiffLzw {

// rowCount rows of width pixels, stride bytes apart, from rows on.
struct Strip
{
    const uchar *rows = nullptr;
    int width = 0;
    int rowCount = 0;
    qsizetype stride = 0;
};

// The strip's compressed bytes; empty when memory runs out.
QByteArray encodeStrip(const Strip &strip);
// Each strip's bytes as encodeStrip gives them, several strips at once taking turns, so that one's
// table look-up overlaps the others'; empty when memory runs out.
std::vector<QByteArray> encodeStrips(std::span<const Strip> strips);

// encodeStrips with its working memory (about a megabyte for each strip of four parsed together)
// kept from call to call, for one thread, until the encoder goes.
class Encoder
{
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    std::vector<QByteArray> encode(std::span<const Strip> strips);

private:
    struct Workspaces;
    std::unique_ptr<Workspaces> m_workspaces;
};

} // namespace lustrava::TiffLzw
