/*
 * Builds valid PSD and JPEG 2000 files from the corpus picture, has damagedPictures derive the
 * damaged variants of each format, and writes each variant into the folder under its own name,
 * returning the path beside the entry.
 */
#pragma once

#include "CorruptPictures.h"

#include "PsdWriter.h"
#include "platform/codecs/Codecs.h"

#include <QDir>
#include <QFile>

namespace lustrava::testing {

// The damaged-picture corpus with our own PSD and JPEG 2000 writers, written as files into dir.
inline std::vector<std::pair<QString, DamagedPicture>> writeDamagedPictures(const QString &dir)
{
    const QImage picture = corpusPicture();
    PsdFixture psd;
    psd.width = quint32(picture.width());
    psd.height = quint32(picture.height());
    for (int c = 0; c < 3; ++c) {
        QByteArray plane;
        // RGBA8888 stores red, green, blue and alpha at offsets 0 to 3, so c picks the colour
        // plane and alpha is left out.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                plane.append(char(picture.constScanLine(y)[x * 4 + c]));
        psd.channels.push_back(plane);
    }
    const QByteArray jp2 = writeJpeg2000(picture, 1.0, true).valueOr({});
    std::vector<std::pair<QString, DamagedPicture>> files;
    for (const DamagedPicture &d : damagedPictures(writePsd(psd), jp2)) {
        const QString path = QDir(dir).filePath(d.name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(d.bytes);
        files.emplace_back(path, d);
    }
    return files;
}

} // namespace lustrava::testing
