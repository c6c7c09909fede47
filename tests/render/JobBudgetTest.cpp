/*
 * Checks the size and memory estimate made for a job before its picture is decoded. One test scans
 * settings and compares estimateJob with the bitmap reflectedImage really makes and with the
 * formulas in reference(); the next puts accepted and refused jobs through checkJobBudget. The
 * last two use files: renderOne must refuse on a PNG's header alone, and jobPictureSize must find
 * the size without decoding.
 */
#include "render/JobBudget.h"

#include "Pictures.h"

#include "cli/RenderJob.h"
#include "platform/Image.h"
#include "render/Compositor.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <random>

using namespace lustrava;

namespace {

struct Settings
{
    float spread = 0, height = 100, gap = 0;
    double tilt = 50;
    bool fill = false;
};

FixedEnvironment environment(const Settings &s)
{
    FixedEnvironment env = FixedEnvironment::defaults();
    env.setFloat("perspectiveWidth", s.spread);
    env.setFloat("perspectiveHeight", s.height);
    env.setFloat("offset", s.gap);
    env.setTiltSlider(s.tilt);
    env.setBool("applyBackgroundColor", s.fill);
    return env;
}

// The sizes from the strip, canvas and tilt formulas, worked out on their own.
struct Reference
{
    QSize strip, canvas, tilted;
};
std::optional<Reference> reference(int w, int h, const Settings &s)
{
    // The casts cut towards zero: 2 rows at 33.3% make 0.67, so no strip and no result, while a
    // width of 3 at a spread of -50 gives c = -1 and a strip 1 wide.
    const int h2 = int(h * (double(s.height) / 100));
    const int c = int(double(s.spread) / 100 * w);
    const int W2 = w + 2 * c;
    if (h2 < 1 || W2 < 1)
        return std::nullopt;
    // A negative spread makes the strip narrower than the picture, which then sets the width: 100
    // wide at -30 gives a strip of 40 on a canvas of 100.
    const int canvasW = std::max(w, W2);
    // The gap is a percentage of the strip's height: 100 rows, a height of 50 and a gap of 10 give
    // int(1.1 * 50 + 100) = 155.
    const int canvasH = int((double(s.gap) / 100 + 1) * h2 + h);
    // The mix of float and double matters: sizes are cut to whole pixels at the end, so a
    // last-digit difference near a whole number can move one by a pixel.
    const float q = float(s.tilt) / 100;
    const float sine = float(std::sin(double(q) * 6.283185307179586));
    const float W = float(canvasW), H = float(canvasH), fifth = 0.2f;
    const float dx = std::abs(fifth * W * (-sine));
    const float dy = (-sine) * (fifth * H);
    // The y of the four corners, top pair first. On a 100 x 100 canvas at tilt 25 the sine is 1,
    // dx 20 and dy -20, so they are 80, 120, 20 and -20: a box of 60 x 140.
    const double ys[] = { double(H + dy), double(H - dy), double((fifth * H) * sine), double(dy) };
    const double tiltedW = double(W - dx) - double(dx);
    const double tiltedH
        = *std::max_element(std::begin(ys), std::end(ys)) - *std::min_element(std::begin(ys), std::end(ys));
    // Less than a pixel of tilted picture: the tilt gives nothing and the composite stays untilted.
    const QSize tilted
        = tiltedW >= 1 && tiltedH >= 1 ? QSize(int(tiltedW), int(tiltedH)) : QSize(canvasW, canvasH);
    return Reference { { W2, h2 }, { canvasW, canvasH }, tilted };
}

// A PNG of any size in a few bytes: its header and one row.
QByteArray headerOnlyPng(quint32 width, quint32 height)
{
    // The length counts the data alone while the checksum also covers the type, so type and data
    // are joined first. The type must have four characters.
    auto chunk = [](const char *type, const QByteArray &data) {
        QByteArray body = QByteArray(type, 4) + data;
        QByteArray out(4, '\0');
        qToBigEndian(quint32(data.size()), out.data());
        out += body;
        QByteArray crc(4, '\0');
        qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))),
                     crc.data());
        return out + crc;
    };
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8; // bits per channel
    ihdr[9] = 6; // RGBA
    // One row of data, far from enough: a decode would have to say so.
    const QByteArray row(1 + 4 * qsizetype(width), '\0');
    // compressBound gives room for the worst case; compress then sets length to what it used, and
    // the buffer is cut to that.
    QByteArray data(qsizetype(compressBound(uLong(row.size()))), '\0');
    uLongf length = uLongf(data.size());
    compress(reinterpret_cast<Bytef *>(data.data()), &length,
             reinterpret_cast<const Bytef *>(row.constData()), uLong(row.size()));
    data.truncate(qsizetype(length));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", data) + chunk("IEND", {});
}

} // namespace

// The estimate is only worth anything if it is what the compositor makes: a seeded scan of awkward
// sizes and every control's ends (and beyond), against the compositor itself and the formulas.
TEST(JobBudget, PredictsTheCompositorsSizesExactly)
{
    // The fixed seed repeats the scan, but the real-valued draws may differ between standard
    // libraries, so a failure is best repeated from the values in its name.
    std::mt19937 random(1812);
    const int sizes[] = { 1, 2, 3, 5, 7, 13, 31, 64, 97 };
    const float spreads[] = { 0, 100, 12.5f, -30, 150, -50 };
    const float heights[] = { 100, 0, 200, 0.5f, 1, 33.3f, 250, -50 };
    const float gaps[] = { 0, 100, 7.5f, -150 };
    const double tilts[] = { 50, 0, 25, 75, 100, 12.3, 99.9 };
    auto pick = [&](const auto &values, auto low, auto high) {
        using T = std::decay_t<decltype(values[0])>;
        // About one draw in three comes from the control's range; the rest come from the list,
        // which also holds values outside it, such as a height of 250 or -50.
        if (random() % 3 == 0)
            return T(std::uniform_real_distribution<double>(double(low), double(high))(random));
        return values[random() % std::size(values)];
    };
    int composed = 0;
    for (int round = 0; round < 400; ++round) {
        const int w = sizes[random() % std::size(sizes)], h = sizes[random() % std::size(sizes)];
        const Settings s { pick(spreads, 0.0f, 100.0f), pick(heights, 0.0f, 200.0f), pick(gaps, 0.0f, 100.0f),
                           pick(tilts, 0.0, 100.0), random() % 2 == 0 };
        const FixedEnvironment env = environment(s);
        const std::string name = std::to_string(w) + "x" + std::to_string(h) + " spread "
            + std::to_string(s.spread) + " height " + std::to_string(s.height) + " gap "
            + std::to_string(s.gap) + " tilt " + std::to_string(s.tilt);

        const JobEstimate e = estimateJob(QSize(w, h), env);
        const Bitmap made = reflectedImage(lustrava::testing::solidBitmap(w, h, 10, 20, 30, 255), env);
        // Refusals must agree too: an estimate that calls a job composable when no bitmap comes
        // out fails here, as does the reverse.
        ASSERT_EQ(e.composable, !made.isNull()) << name;
        if (made.isNull())
            continue;
        ++composed;
        EXPECT_EQ(e.composite, QSize(made.width(), made.height())) << name;
        if (s.height > 0) {
            const std::optional<Reference> ref = reference(w, h, s);
            ASSERT_TRUE(ref) << name;
            EXPECT_EQ(e.strip, ref->strip) << name;
            EXPECT_EQ(e.canvas, ref->canvas) << name;
            // The tilt filter's extent is the box of its mapped corners, which may land a rounding below
            // the whole number the corner points give (and so a pixel short); the estimate follows the
            // filter, as checked above.
            EXPECT_LE(std::abs(e.composite.width() - ref->tilted.width()), 1) << name;
            EXPECT_LE(std::abs(e.composite.height() - ref->tilted.height()), 1) << name;
        }
    }
    EXPECT_GT(composed, 200); // the scan reached the compositor, not only its refusals
}

TEST(JobBudget, RefusesJobsOverTheBudgetNamingTheSize)
{
    struct Case
    {
        const char *name;
        QSize picture;
        Settings settings;
        double budget;
        const char *refusal; // null: accepted
        const char *format = "png";
    };
    // With the defaults, 1000 x 1000 must need between 31.9 and 32 million bytes, about 32 a
    // pixel; at that rate 16000 x 15000 comes to 7.68 GB, shown as 7.7. The spread of 12,000 adds
    // 120,000 pixels on each side of 1000, hence 241000. A height of 70000 makes 700,000 rows of
    // strip, so the canvas has 701 million pixels, and the budget of 1e12 keeps memory from being
    // the reason. A height of 0.001 on 15000 rows gives 0.15 of a row, so nothing is composed.
    const Case cases[] = {
        { "defaults", { 1000, 1000 }, {}, jobMemoryBudget, nullptr },
        { "a stored spread of 12,000",
          { 1000, 1000 },
          { 12000 },
          jobMemoryBudget,
          "would be 241000 \u00D7 2000 pixels and need about 6.8 GB" },
        { "a 100-megapixel photo", { 12000, 8000 }, {}, jobMemoryBudget, nullptr },
        { "the largest settings on a 30-megapixel photo",
          { 6720, 4480 },
          { 100, 200, 100, 50, true },
          jobMemoryBudget,
          "need about" },
        { "16000 x 15000 from a header", { 16000, 15000 }, {}, jobMemoryBudget, "need about 7.7 GB" },
        { "less than a row of strip: only reading counts",
          { 16000, 15000 },
          { 0, 0.001f },
          jobMemoryBudget,
          nullptr },
        { "reading alone too much",
          { 20000, 20000 },
          { 0, 0.001f },
          jobMemoryBudget,
          "Reading this 20000 \u00D7 20000-pixel picture would need about 4.8 GB" },
        { "a canvas larger than can be made",
          { 1000, 1000 },
          { 0, 70000 },
          1e12,
          "more than the 600 million" },
        { "a smaller budget", { 1000, 1000 }, {}, 20e6, "pixels and need about" },
        { "just within", { 1000, 1000 }, {}, 32e6, nullptr },
        { "just over", { 1000, 1000 }, {}, 31.9e6, "need about" },
        { "a 100-megapixel photo as JPEG 2000",
          { 12000, 8000 },
          {},
          jobMemoryBudget,
          "need about 7.3 GB",
          "jp2" },
        { "the same from the save panel",
          { 12000, 8000 },
          {},
          jobMemoryBudget,
          "need about 7.3 GB",
          "public.jpeg-2000" },
    };
    for (const Case &c : cases) {
        const Status fits
            = checkJobBudget(c.picture, environment(c.settings), QString::fromLatin1(c.format), c.budget);
        EXPECT_EQ(fits.ok(), c.refusal == nullptr) << c.name << ": " << fits.reason().toStdString();
        if (c.refusal) {
            EXPECT_TRUE(fits.reason().contains(QString::fromUtf8(c.refusal)))
                << c.name << ": " << fits.reason().toStdString();
        }
    }
}

TEST(JobBudget, TheRendererRefusesBeforeDecoding)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        QByteArray file;
        Settings settings;
        const char *refusal;
    };
    // The first picture is too large in itself; the second is only 1000 x 1000 and is refused for
    // its stored settings.
    const Case cases[] = {
        { "a header claiming 16000 x 15000",
          headerOnlyPng(16000, 15000),
          {},
          "16000 \u00D7 15000-pixel picture" },
        { "a stored spread of 12,000", headerOnlyPng(1000, 1000), { 12000 }, "241000 \u00D7 2000 pixels" },
    };
    for (const Case &c : cases) {
        const QString input = dir.filePath(QStringLiteral("in.png"));
        const QString output = dir.filePath(QStringLiteral("out.png"));
        QFile f(input);
        // Both cases write to the same path, and close() must come before renderOne so that the
        // bytes are in the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        const Status rendered
            = renderOne(input, output, OutputEncoding { QStringLiteral("png"), {} }, environment(c.settings));
        EXPECT_FALSE(rendered) << c.name;
        const QString error = rendered.reason();
        // The header alone was enough: a decode would have said the data is missing.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.refusal))) << c.name << ": " << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(output)) << c.name;
    }
}

TEST(JobBudget, APicturesSizeComesFromItsHeaderOrItsLargestPixels)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.png"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(headerOnlyPng(16000, 15000));
    f.close();
    const ImageRef fromFile = Image::initByReferencingFile(path);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(jobPictureSize(*fromFile), QSize(16000, 15000));
    EXPECT_TRUE(fromFile->errorString().isEmpty()); // not read for it

    // The nominal size is 10 x 7.5, but the one representation has two pixels to each unit, and
    // the pixels are what count.
    const ImageRef drawn = Image::initWithSize(QSizeF(10, 7.5));
    drawn->addRepresentation(ImageRep(lustrava::testing::solidBitmap(20, 15, 1, 2, 3, 255), QSizeF(10, 7.5)));
    EXPECT_EQ(jobPictureSize(*drawn), QSize(20, 15));
}
