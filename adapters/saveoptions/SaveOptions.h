#pragma once

#include <QColor>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

class QFileDialog;

namespace lustrava {

// The format choice of a save panel: made from a picture's properties and type, it reports the type
// chosen and the encoder properties for it. Unknown types start as TIFF.
class SaveOptions : public QObject
{
    Q_OBJECT

public:
    // initWithImageProperties:imageUTType:
    SaveOptions(const QVariantMap &imageProperties, const QString &imageUTType, QObject *parent = nullptr);

    QString imageUTType() const { return m_type; }
    // The starting properties with the chosen format's options in place of any others.
    QVariantMap imageProperties() const;

    // Puts the format control into the panel (a non-native file dialog); the panel owns it. The
    // file name's extension follows the chosen format from then on.
    void addSaveOptionsAccessoryViewToSavePanel(QFileDialog *panel);

    // What the accessory sets.
    void setImageUTType(const QString &type);
    double quality() const { return m_quality; }
    void setQuality(double quality);
    bool lossless() const { return m_lossless; }
    void setLossless(bool lossless);
    int tiffCompression() const { return m_tiffCompression; }
    // A TIFF compression code; one the writer does not offer becomes LZW.
    void setTiffCompression(int code);
    // What transparent parts become in a format without alpha (white unless set); an invalid or
    // translucent colour is taken opaque.
    QColor flattenColor() const { return m_flatten; }
    void setFlattenColor(const QColor &color);
    // The percentage of the composite's full size that is saved, 1 to 100 (100 unless set); a value
    // outside is taken to the nearest end. A save only ever makes the composite smaller.
    int scalePercent() const { return m_scalePercent; }
    void setScalePercent(int percent);
    // The composite's full size, for showing the size saved; empty when not known.
    QSize fullSize() const { return m_fullSize; }
    void setFullSize(QSize size);

    // The name a typed file name is saved under: one whose extension names a format is kept (that
    // format is saved); any other gets the chosen format's extension.
    QString fileNameToSave(const QString &typed) const;
    // The format a file name is saved in: the one its extension names, else the chosen one.
    QString typeToSave(const QString &fileName) const;

signals:
    void changed();

private:
    QVariantMap m_properties;
    QString m_type;
    double m_quality = 0.85;
    bool m_lossless = false;
    int m_tiffCompression;
    QColor m_flatten = Qt::white;
    int m_scalePercent = 100;
    QSize m_fullSize;
};

} // namespace lustrava
