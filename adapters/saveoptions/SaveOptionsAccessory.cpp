/*
 * A row of controls that edits a SaveOptions object and keeps the dialog's file name in step with
 * the format. The constructor fills the controls from the options first and connects signals
 * afterwards; from then on each change goes straight to the options. A change of format also runs
 * showOptionsOfFormat, which shows the controls that apply, and followExtension, which renames the
 * file. The options are held by a guarded pointer, so the controls go on working without them.
 */
#include "SaveOptionsAccessory.h"

#include "ImageProperties.h"
#include "SaveOptions.h"
#include "TypeIdentifiers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

namespace lustrava {

// The suffix is compared in lower case with the extensions of every writable type, not just the
// chosen one. With "png", "photo.JPG" becomes "photo.png" while "notes.v2" becomes "notes.v2.png".
// A dot in first place does not start a suffix, so ".tiff" becomes ".tiff.png".
QString fileNameWithExtension(const QString &fileName, const QString &extension)
{
    if (fileName.isEmpty())
        return fileName;
    QString base = fileName;
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot > 0) {
        const QString suffix = fileName.mid(dot + 1).toLower();
        for (const ImageType &type : writableImageTypes())
            if (type.extensions.contains(suffix)) {
                base.truncate(dot);
                break;
            }
    }
    return base + '.' + extension;
}

SaveOptionsAccessory::SaveOptionsAccessory(SaveOptions *options, QFileDialog *panel)
    : QWidget(panel), m_options(options), m_panel(panel), m_format(new QComboBox(this)),
      m_qualityLabel(new QLabel(tr("Quality:"), this)), m_quality(new QSlider(Qt::Horizontal, this)),
      m_lossless(new QCheckBox(tr("Lossless"), this)),
      m_compressionLabel(new QLabel(tr("Compression:"), this)), m_compression(new QComboBox(this))
{
    setObjectName(QStringLiteral("saveOptionsAccessory"));
    auto *formatLabel = new QLabel(tr("Format:"), this);
    formatLabel->setBuddy(m_format);
    m_qualityLabel->setBuddy(m_quality);
    m_compressionLabel->setBuddy(m_compression);

    for (const ImageType &type : writableImageTypes())
        m_format->addItem(type.displayName, type.identifier);
    // The slider counts in whole percent, while the options hold 0 to 1.
    m_quality->setRange(0, 100);
    m_quality->setMinimumWidth(140);
    m_compression->addItem(tr("None"), TiffCompressionCode::none);
    m_compression->addItem(tr("LZW"), TiffCompressionCode::lzw);
    m_compression->addItem(tr("Deflate"), TiffCompressionCode::deflate);
    m_compression->addItem(tr("PackBits"), TiffCompressionCode::packBits);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(formatLabel);
    layout->addWidget(m_format);
    layout->addSpacing(12);
    layout->addWidget(m_qualityLabel);
    layout->addWidget(m_quality);
    layout->addWidget(m_lossless);
    layout->addWidget(m_compressionLabel);
    layout->addWidget(m_compression);
    layout->addStretch(1);

    // Start from the options as they were made.
    if (options) {
        // findData gives -1 for an unlisted value; the first entry is then selected instead of
        // none.
        m_format->setCurrentIndex(std::max(0, m_format->findData(options->imageUTType())));
        // Rounded, as a plain cast would turn 0.29 * 100, which is slightly under 29 in floating
        // point, into 28.
        m_quality->setValue(int(std::lround(options->quality() * 100)));
        m_lossless->setChecked(options->lossless());
        m_compression->setCurrentIndex(std::max(0, m_compression->findData(options->tiffCompression())));
    }
    showOptionsOfFormat();

    // Connected only after the starting values are in place. Otherwise a quality of 0.854 would be
    // written back as 0.85 just by opening the panel.
    connect(m_format, &QComboBox::currentIndexChanged, this, &SaveOptionsAccessory::formatChosen);
    connect(m_quality, &QSlider::valueChanged, this, [this](int value) {
        if (m_options)
            m_options->setQuality(value / 100.0);
    });
    connect(m_lossless, &QCheckBox::toggled, this, [this](bool lossless) {
        if (m_options)
            m_options->setLossless(lossless);
        // The quality slider depends on this box, so its enabled state is worked out again.
        showOptionsOfFormat();
    });
    connect(m_compression, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_options)
            m_options->setTiffCompression(m_compression->itemData(index).toInt());
    });
}

// The combo box has already changed when this runs, so both helpers can read the new format from
// it.
void SaveOptionsAccessory::formatChosen(int index)
{
    if (m_options)
        m_options->setImageUTType(m_format->itemData(index).toString());
    showOptionsOfFormat();
    followExtension();
}

void SaveOptionsAccessory::showOptionsOfFormat()
{
    const ImageType *type = findImageType(m_format->currentData().toString());
    const bool quality = type && type->hasQuality, lossless = type && type->hasLossless;
    m_qualityLabel->setVisible(quality);
    m_quality->setVisible(quality);
    // Lossless disables the slider only for a type that has the option; a box left checked from
    // JPEG 2000 does not block the quality of a JPEG.
    m_quality->setEnabled(!(lossless && m_lossless->isChecked()));
    m_lossless->setVisible(lossless);
    const bool compression = type && type->hasTiffCompression;
    m_compressionLabel->setVisible(compression);
    m_compression->setVisible(compression);
}

void SaveOptionsAccessory::followExtension()
{
    const QString extension = preferredFilenameExtension(m_format->currentData().toString());
    if (!m_panel || extension.isEmpty())
        return;
    // The name as typed lives in the dialog's name field; without one, go through the selection.
    if (auto *nameField = m_panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
        // Editing the field's text keeps whatever else was typed there, while the fallback below
        // works on the bare file name of the first selected file.
        nameField->setText(fileNameWithExtension(nameField->text(), extension));
        return;
    }
    const QString selected = QFileInfo(m_panel->selectedFiles().value(0)).fileName();
    if (!selected.isEmpty())
        m_panel->selectFile(fileNameWithExtension(selected, extension));
}

} // namespace lustrava
