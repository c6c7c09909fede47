#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// The fuzzers' entry functions. Each feeds one input to one reader and checks what must hold for any
// input: no crash, and either a result or a reason. The libFuzzer targets abort on a returned problem;
// the regression test replays the kept inputs through the same functions.
namespace lustrava::fuzz {

// Empty when the input was handled soundly; otherwise what went wrong.
using Entry = QString (*)(const uint8_t *data, size_t size);

QString psd(const uint8_t *data, size_t size);
// The input's length modulo 4 chooses the resolution reduction.
QString jpeg2000(const uint8_t *data, size_t size);
QString sound(const uint8_t *data, size_t size);
// The input's length modulo 3 chooses the size bound: none, 1 × 1, 40 × 30.
QString pictureData(const uint8_t *data, size_t size);
// One format each through PictureIO::readData, the input's first bytes made that format's signature
// (TIFF keeps a big-endian or BigTIFF one). Length modulo 3 chooses the size bound, as above.
QString bmp(const uint8_t *data, size_t size);
QString png(const uint8_t *data, size_t size);
QString tiff(const uint8_t *data, size_t size);
// Bytes 0 to 3 made "RIFF" and 8 to 11 "WEBP" (libwebp through our reader).
QString webp(const uint8_t *data, size_t size);
QString settingsFile(const uint8_t *data, size_t size);
// Arguments separated by NUL or newline.
QString cliArguments(const uint8_t *data, size_t size);
// UTF-8 text; after a leading NUL byte, UTF-16 in the machine's byte order instead.
QString htmlEntities(const uint8_t *data, size_t size);

struct NamedEntry
{
    const char *name; // also the folder name under fuzz/corpus and fuzz/regressions
    Entry run;
};

inline constexpr std::array<NamedEntry, 11> entries { {
    { "psd", psd },
    { "jpeg2000", jpeg2000 },
    { "sound", sound },
    { "picture", pictureData },
    { "bmp", bmp },
    { "png", png },
    { "tiff", tiff },
    { "webp", webp },
    { "settings", settingsFile },
    { "cli", cliArguments },
    { "html", htmlEntities },
} };

// The bound on decoded pixels while fuzzing the codecs directly: small enough that a tiny file
// claiming a big picture cannot exhaust memory, large enough for every real seed.
constexpr qint64 fuzzMaxPixels = 1 << 22;

} // namespace lustrava::fuzz
