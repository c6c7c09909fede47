/*
 * Keeps the save panel's choices as plain fields, seeded from a picture's property map, and turns
 * them back into an encoder map on request. Each setter brings its value into range first, returns
 * if nothing changed, and otherwise stores it and emits changed(), so listeners hear real changes
 * only. The starting map is never edited: the result is built from a copy, with just the options
 * the current type supports. When a file name's extension names a format, that format wins over
 * the chosen one.
 */
#include "SaveOptions.h"

#include "ImageProperties.h"
#include "SaveOptionsAccessory.h"
#include "TypeIdentifiers.h"

#include <QFileDialog>
#include <QGridLayout>

#include <algorithm>
#include <cmath>

namespace lustrava {

namespace {

bool offeredTiffCompression(int code)
{
    return code == TiffCompressionCode::none || code == TiffCompressionCode::lzw
        || code == TiffCompressionCode::deflate || code == TiffCompressionCode::packBits;
}

} // namespace

// The type must stay one that findImageType knows, as imageProperties() dereferences the lookup
// without a check. The compression starts as LZW because setTiffCompression() compares against it.
SaveOptions::SaveOptions(const QVariantMap &imageProperties, const QString &imageUTType, QObject *parent)
    : QObject(parent), m_properties(imageProperties),
      m_type(findImageType(imageUTType) ? imageUTType : typeTIFF), m_tiffCompression(TiffCompressionCode::lzw)
{
    bool ok = false;
    // A missing or non-numeric quality leaves ok false and the default 0.85 in place; 1.7 becomes
    // 1.0.
    const double quality = imageProperties.value(kCGImageDestinationLossyCompressionQuality).toDouble(&ok);
    if (ok && std::isfinite(quality))
        m_quality = std::clamp(quality, 0.0, 1.0);
    m_lossless = imageProperties.value(kImageDestinationLossless).toBool();
    if (const QColor flatten(imageProperties.value(kImageDestinationFlattenColor).toString());
        flatten.isValid())
        m_flatten = flatten.toRgb();
    // A missing dictionary yields an empty map and so an invalid code, which keeps LZW.
    const QVariant code = imageProperties.value(kCGImagePropertyTIFFDictionary)
                              .toMap()
                              .value(kCGImagePropertyTIFFCompression);
    if (code.isValid())
        setTiffCompression(code.toInt());
}

QVariantMap SaveOptions::imageProperties() const
{
    // The starting map's own format options go first, so a quality it carried does not survive
    // into a format without one. Other entries, including those in the TIFF dictionary, are kept.
    QVariantMap properties = m_properties;
    properties.remove(kCGImageDestinationLossyCompressionQuality);
    properties.remove(kImageDestinationLossless);
    properties.remove(kImageDestinationFlattenColor);
    QVariantMap tiff = properties.take(kCGImagePropertyTIFFDictionary).toMap();
    tiff.remove(kCGImagePropertyTIFFCompression);

    const ImageType *type = findImageType(m_type);
    if (type->hasLossless)
        properties.insert(kImageDestinationLossless, m_lossless);
    // Both flags are tested because m_lossless can still be set from a format chosen earlier.
    if (type->hasQuality && !(type->hasLossless && m_lossless))
        properties.insert(kCGImageDestinationLossyCompressionQuality, m_quality);
    if (!type->hasAlpha)
        properties.insert(kImageDestinationFlattenColor, m_flatten.name(QColor::HexRgb));
    if (type->hasTiffCompression)
        tiff.insert(kCGImagePropertyTIFFCompression, m_tiffCompression);
    if (!tiff.isEmpty())
        properties.insert(kCGImagePropertyTIFFDictionary, tiff);
    return properties;
}

void SaveOptions::addSaveOptionsAccessoryViewToSavePanel(QFileDialog *panel)
{
    if (!panel)
        return;
    // The accessory goes into the dialog's own layout, which only the non-native dialog has.
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    auto *accessory = new SaveOptionsAccessory(this, panel);
    // The row index rowCount() is one past the last, so the accessory gets a new row across all
    // columns.
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    else if (QLayout *layout = panel->layout())
        layout->addWidget(accessory);
}

void SaveOptions::setImageUTType(const QString &type)
{
    if (!findImageType(type) || type == m_type)
        return;
    m_type = type;
    emit changed();
}

void SaveOptions::setQuality(double quality)
{
    if (!std::isfinite(quality))
        return;
    // Clamping comes before the comparison: 1.5 while the quality is 1.0 emits nothing.
    quality = std::clamp(quality, 0.0, 1.0);
    if (quality == m_quality)
        return;
    m_quality = quality;
    emit changed();
}

void SaveOptions::setLossless(bool lossless)
{
    if (lossless == m_lossless)
        return;
    m_lossless = lossless;
    emit changed();
}

void SaveOptions::setTiffCompression(int code)
{
    // TIFF's older code for the same deflate compression.
    if (code == 32946)
        code = TiffCompressionCode::deflate;
    if (!offeredTiffCompression(code))
        code = TiffCompressionCode::lzw;
    if (code == m_tiffCompression)
        return;
    m_tiffCompression = code;
    emit changed();
}

void SaveOptions::setFlattenColor(const QColor &color)
{
    // QColor's comparison also looks at the colour model, so everything is brought to opaque RGB
    // before it is compared.
    QColor opaque = color.isValid() ? color.toRgb() : QColor(Qt::white);
    opaque.setAlpha(255);
    if (opaque == m_flatten)
        return;
    m_flatten = opaque;
    emit changed();
}

void SaveOptions::setScalePercent(int percent)
{
    percent = std::clamp(percent, 1, 100);
    if (percent == m_scalePercent)
        return;
    m_scalePercent = percent;
    emit changed();
}

void SaveOptions::setFullSize(QSize size)
{
    if (size == m_fullSize)
        return;
    m_fullSize = size;
    emit changed();
}

QString SaveOptions::fileNameToSave(const QString &typed) const
{
    if (typed.isEmpty() || !typeForFileName(typed).isEmpty())
        return typed;
    return fileNameWithExtension(typed, preferredFilenameExtension(m_type));
}

QString SaveOptions::typeToSave(const QString &fileName) const
{
    const QString named = typeForFileName(fileName);
    return named.isEmpty() ? m_type : named;
}

} // namespace lustrava
