#pragma once

// What an output must hold, made in this process from the input with the same compositor and the
// save panel's encoders, to compare with the files lustrava-render writes.

#include "platform/PictureIO.h"
#include "platform/PictureWriter.h"
#include "render/Compositor.h"
#include "render/ReflectionEnvironment.h"

#include <QString>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace lustrava::testing {

inline Bitmap compositeOf(const QString &input,
                          const ReflectionEnvironment &env = FixedEnvironment::defaults())
{
    const Result<QImage> read = PictureIO::readFile(input);
    EXPECT_TRUE(read.ok()) << input.toStdString() << ": " << read.reason().toStdString();
    return reflectedImage(Bitmap(read.valueOr(QImage())), env);
}

inline QByteArray encodedCompositeOf(const QString &input, const QString &format, const QVariantMap &options,
                                     const ReflectionEnvironment &env = FixedEnvironment::defaults())
{
    const Result<QByteArray> bytes = PictureWriter::encode(compositeOf(input, env).image(), format, options);
    EXPECT_TRUE(bytes) << bytes.reason().toStdString();
    return bytes.valueOr({});
}

// The pixels a written file decodes to, in the result layout.
inline Bitmap decodedFile(const QString &path)
{
    const Result<QImage> read = PictureIO::readFile(path);
    EXPECT_TRUE(read.ok()) << path.toStdString() << ": " << read.reason().toStdString();
    return Bitmap(read.valueOr(QImage()));
}

inline Bitmap decodedData(const QByteArray &bytes)
{
    const Result<QImage> read = PictureIO::readData(bytes);
    EXPECT_TRUE(read.ok()) << read.reason().toStdString();
    return Bitmap(read.valueOr(QImage()));
}

} // namespace lustrava::testing
