#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <utility>

namespace lustrava::testing {

// Another program's clipboard or drag data as Qt hands it over (its QInternalMimeData; so it is on
// X11): the types offered, as bytes, and application/x-qt-image besides, whose bytes are the first
// image type's and whose image Qt decodes from them with its own decoders when it is asked for.
class ForeignData : public QMimeData
{
public:
    explicit ForeignData(QList<std::pair<QString, QByteArray>> offered) : m_offered(std::move(offered)) { }

    // How often the decoded image was asked for, which has Qt's decoders run.
    int decodedImagesAsked() const { return m_decodedAsked; }

    QStringList formats() const override
    {
        QStringList types;
        for (const auto &[type, bytes] : m_offered)
            types << type;
        if (!types.isEmpty())
            types << decodedType;
        return types;
    }
    bool hasFormat(const QString &type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString &type, QMetaType wanted) const override
    {
        for (const auto &[offered, bytes] : m_offered) {
            if (offered != type && !(type == decodedType && offered.startsWith(QLatin1String("image/"))))
                continue;
            if (type == decodedType && wanted.id() == QMetaType::QImage) {
                ++m_decodedAsked;
                return QImage::fromData(bytes);
            }
            return bytes;
        }
        return {};
    }

private:
    const QString decodedType = QStringLiteral("application/x-qt-image");
    QList<std::pair<QString, QByteArray>> m_offered;
    mutable int m_decodedAsked = 0;
};

// A 3 × 2 GIF (a format Lustrava does not read) that Qt's decoder opens: header, a two-colour table,
// one image of LZW codes (minimum code size 2) and the trailer.
inline QByteArray gifBytes()
{
    static const unsigned char gif[]
        = { 'G', 'I',  'F', '8', '9', 'a', 3, 0, 2, 0, 0x80, 0, 0, 255,  0,    0,    0, 0,
            255, 0x2C, 0,   0,   0,   0,   3, 0, 2, 0, 0,    2, 3, 0x84, 0x1D, 0x05, 0, 0x3B };
    return QByteArray(reinterpret_cast<const char *>(gif), sizeof gif);
}

} // namespace lustrava::testing
