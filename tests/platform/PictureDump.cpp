// picture_dump OUTPUT_DIR FILE...: reads each file through PictureIO, at full size and with a
// small bound, and writes what came out as OUTPUT_DIR/<name>.full and <name>.small: "ok W H\n"
// and the picture's rows, or "refused " and the reason; OUTPUT_DIR/canary holds the first bytes of
// a fresh allocation, to show that the heap was filled. The heap-fill test runs it in child
// processes whose heap the C library (or AddressSanitizer) fills with different bytes.
#include "platform/PictureIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

using namespace lustrava;

namespace {

QByteArray record(const Result<QImage> &read)
{
    if (!read.ok())
        return "refused " + read.reason().toUtf8();
    const QImage &image = *read;
    QByteArray out
        = "ok " + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()) + '\n';
    for (int y = 0; y < image.height(); ++y)
        out.append(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: picture_dump OUTPUT_DIR FILE...\n");
        return 2;
    }
    const QDir output(arguments[1]);
    int failures = 0;
    {
        constexpr int canaryBytes = 64;
        auto *fresh = static_cast<unsigned char *>(std::malloc(canaryBytes));
        QByteArray canary(canaryBytes, '\0');
        for (int i = 0; i < canaryBytes; ++i)
            canary[i] = char(fresh[i]);
        std::free(fresh);
        QFile file(output.filePath(QStringLiteral("canary")));
        if (!file.open(QIODevice::WriteOnly) || file.write(canary) != canaryBytes)
            ++failures;
    }
    for (const QString &path : arguments.mid(2)) {
        const QString name = QFileInfo(path).fileName();
        const std::pair<const char *, QSize> reads[] = { { ".full", QSize() }, { ".small", QSize(8, 8) } };
        for (const auto &[suffix, bound] : reads) {
            QFile file(output.filePath(name + QLatin1String(suffix)));
            if (!file.open(QIODevice::WriteOnly) || file.write(record(PictureIO::readFile(path, bound))) < 0)
                ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
