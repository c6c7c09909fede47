// Every picture the readers give is whole: written by its decoder throughout or cleared, and never
// the part of a file that ends early.
#include "FormatSamples.h"

#include "platform/PictureIO.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where two dumps first differ, as a pixel of the picture (the dump's first line is its size).
std::string firstDifference(const QByteArray &a, const QByteArray &b)
{
    const qsizetype header = a.indexOf('\n') + 1;
    const QList<QByteArray> size = a.left(header - 1).split(' ');
    const int width = size.size() == 3 ? size[1].toInt() : 0;
    for (qsizetype i = header; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) {
            const qsizetype pixel = (i - header) / 4;
            return width > 0
                ? QStringLiteral("pixel (%1, %2)").arg(pixel % width).arg(pixel / width).toStdString()
                : "byte " + std::to_string(i);
        }
    return "length";
}

} // namespace

// Read in two processes whose heaps the C library fills with different bytes (MALLOC_PERTURB_),
// every file of every format gives the very same bytes, at full size and reduced: a pixel that no
// decoder wrote would show the fill.
TEST(WholePictures, EveryFormatGivesTheSameBytesWhateverTheHeapHeld)
{
    QTemporaryDir dir;
    const std::vector<FormatSample> samples = formatSamples();
    QStringList paths;
    std::set<QString> formats;
    for (const FormatSample &s : samples) {
        ASSERT_FALSE(s.bytes.isEmpty()) << s.name.toStdString();
        QFile file(dir.filePath(s.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(s.bytes);
        paths << file.fileName();
        formats.insert(s.format);
    }
    EXPECT_EQ(formats.size(), 7u);
    const int fills[] = { 85, 170 };
    QString outputs[2];
    for (int i = 0; i < 2; ++i) {
        outputs[i] = dir.filePath(QStringLiteral("fill%1").arg(fills[i]));
        ASSERT_TRUE(QDir().mkpath(outputs[i]));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MALLOC_PERTURB_"), QString::number(fills[i]));
        // A sanitizer build has an allocator of its own.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + (asan.isEmpty() ? "" : ":")
                       + QStringLiteral("malloc_fill_byte=%1:max_malloc_fill_size=1073741824").arg(fills[i]));
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(PICTURE_DUMP_EXE), QStringList { outputs[i] } + paths);
        ASSERT_TRUE(child.waitForFinished(300000));
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    }
    // Without a fill the comparison would prove nothing.
    if (fileBytes(QDir(outputs[0]).filePath("canary")) == fileBytes(QDir(outputs[1]).filePath("canary")))
        GTEST_SKIP() << "the allocator did not fill fresh memory";
    for (const FormatSample &s : samples) {
        for (const char *suffix : { ".full", ".small" }) {
            const QString name = s.name + QLatin1String(suffix);
            const QByteArray first = fileBytes(QDir(outputs[0]).filePath(name));
            const QByteArray second = fileBytes(QDir(outputs[1]).filePath(name));
            EXPECT_TRUE(first.startsWith("ok "))
                << name.toStdString() << ": " << first.left(200).toStdString();
            EXPECT_TRUE(first == second)
                << name.toStdString() << " differs at " << firstDifference(first, second);
        }
    }
}

// A file that ends early is refused with a reason that says so, never shown in part. Each valid
// file of every format is cut at several points: a cut inside its picture is refused with its
// format's clause; a cut that leaves out only what follows the picture (an end marker, a last
// chunk) may be read, and then to the very bytes of the whole file. The preview road, with a
// small bound, agrees.
TEST(WholePictures, DataThatEndsEarlyIsRefused)
{
    // What the reason says of a cut, by format, wherever the cut falls.
    const std::map<QString, const char *> clauses = {
        { "bmp", "the BMP file ends" },
        { "jpeg", "the JPEG file ends" },
        { "jpeg2000", "the JPEG 2000 file ends" },
        { "png", "the PNG file ends" },
        { "psd", "the Photoshop file ends" },
        { "tiff", "the TIFF file ends" },
        { "webp", "the WebP file ends" },
    };
    const double fractions[] = { 0.1, 0.3, 0.5, 0.7, 0.9 };
    // At most this share of a file follows its picture.
    constexpr double trailer = 0.3;
    int refused = 0;
    for (const FormatSample &s : formatSamples()) {
        const std::string name = s.name.toStdString();
        const Result<QImage> whole = PictureIO::readData(s.bytes);
        const Result<QImage> wholeSmall = PictureIO::readData(s.bytes, QSize(8, 8));
        ASSERT_TRUE(whole.ok() && wholeSmall.ok()) << name << ": " << whole.reason().toStdString();
        std::vector<qsizetype> cuts { s.bytes.size() - 1 };
        // Fewer than 16 bytes may not even say which format they began.
        for (double f : fractions)
            cuts.push_back(std::max<qsizetype>(16, qsizetype(f * double(s.bytes.size()))));
        for (qsizetype cut : cuts) {
            const QByteArray bytes = s.bytes.left(cut);
            const std::string what = name + " cut to " + std::to_string(cut) + " of "
                + std::to_string(s.bytes.size()) + " bytes";
            for (const bool small : { false, true }) {
                const Result<QImage> read = PictureIO::readData(bytes, small ? QSize(8, 8) : QSize());
                if (read.ok()) {
                    EXPECT_GT(double(cut), (1 - trailer) * double(s.bytes.size())) << what << " was read";
                    EXPECT_TRUE(*read == (small ? *wholeSmall : *whole)) << what << " gave part of a picture";
                    continue;
                }
                ++refused;
                const bool says
                    = read.reason().contains(QLatin1String(clauses.at(s.format)), Qt::CaseInsensitive);
                EXPECT_TRUE(says) << what << (small ? " (reduced)" : "") << ": "
                                  << read.reason().toStdString();
            }
        }
    }
    EXPECT_GT(refused, 500);
}
