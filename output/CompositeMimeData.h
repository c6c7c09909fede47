#pragma once

#include "platform/Bitmap.h"

#include <QByteArray>
#include <QMimeData>

namespace lustrava {

// A composite for other programs: TIFF data when given, and PNG, which is encoded only when a program
// asks for it (browsers, chat programs and office suites read PNG; most never ask).
class CompositeMimeData : public QMimeData
{
public:
    inline static const QString pngType = QStringLiteral("image/png");

    CompositeMimeData(Bitmap composite, QByteArray tiff);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

    // How often the PNG data was made: once at most, and not before it is asked for.
    int pngEncodings() const { return m_pngEncodings; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    Bitmap m_composite;
    QByteArray m_tiff;
    mutable QByteArray m_png;
    mutable int m_pngEncodings = 0;
};

} // namespace lustrava
