#pragma once

#include <QObject>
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

signals:
    void changed();

private:
    QVariantMap m_properties;
    QString m_type;
    double m_quality = 0.85;
    bool m_lossless = false;
    int m_tiffCompression;
};

} // namespace lustrava
