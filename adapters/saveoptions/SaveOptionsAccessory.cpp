/*
 * Builds the row of format controls in the save panel and keeps it in step with the save options
 * and the panel's name field. The controls take their starting values from the options before any
 * signal is connected; after that each edit goes through the options' setters, and changed() comes
 * back to refresh the colour swatch and the pixel text. Format and file name drive each other, so
 * a flag and an equality test stop the loop. The options are held by a guarded pointer and checked
 * before use, as they may be gone before the widget.
 */
#include "SaveOptionsAccessory.h"

#include "ImageProperties.h"
#include "SaveOptions.h"
#include "TypeIdentifiers.h"

#include "platform/ExportSize.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <cmath>

namespace lustrava {

// With "tiff" as the extension, "photo.JPG" becomes "photo.tiff", as the suffix is lowercased
// before the lookup, while "report.final" becomes "report.final.tiff".
QString fileNameWithExtension(const QString &fileName, const QString &extension)
{
    if (fileName.isEmpty())
        return fileName;
    QString base = fileName;
    const qsizetype dot = fileName.lastIndexOf('.');
    // A dot in first place starts a hidden file's name rather than an extension, so ".jpg" is
    // appended to, not cut to nothing.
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

// The controls are children of this widget and the widget is a child of the panel, so Qt deletes
// them all with the panel.
SaveOptionsAccessory::SaveOptionsAccessory(SaveOptions *options, QFileDialog *panel)
    : QWidget(panel), m_options(options), m_panel(panel), m_format(new QComboBox(this)),
      m_qualityLabel(new QLabel(tr("Quality:"), this)), m_quality(new QSlider(Qt::Horizontal, this)),
      m_qualityValue(new QLabel(this)), m_lossless(new QCheckBox(tr("Lossless"), this)),
      m_compressionLabel(new QLabel(tr("Compression:"), this)), m_compression(new QComboBox(this)),
      m_flattenLabel(new QLabel(tr("Transparent parts become:"), this)),
      m_flattenButton(new QPushButton(this)), m_size(new QSpinBox(this)), m_sizePixels(new QLabel(this))
{
    setObjectName(QStringLiteral("saveOptionsAccessory"));
    auto *formatLabel = new QLabel(tr("Format:"), this);
    formatLabel->setBuddy(m_format);
    m_qualityLabel->setBuddy(m_quality);
    m_compressionLabel->setBuddy(m_compression);
    m_flattenLabel->setBuddy(m_flattenButton);
    m_flattenButton->setObjectName(QStringLiteral("flattenColorButton"));
    m_flattenButton->setToolTip(tr("This format keeps no transparency: choose the colour it becomes."));
    // Room for "100" whatever the font, so the slider does not move as the number changes.
    m_qualityValue->setMinimumWidth(m_qualityValue->fontMetrics().horizontalAdvance(QStringLiteral("100")));
    m_qualityValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *sizeLabel = new QLabel(tr("Size:"), this);
    sizeLabel->setBuddy(m_size);
    m_size->setObjectName(QStringLiteral("saveSizeBox"));
    m_size->setRange(1, 100);
    m_size->setSuffix(QStringLiteral(" %"));
    m_size->setToolTip(tr("Save the composite smaller, reduced with a Lanczos filter. Copy and drag keep "
                          "the full size."));
    // Each entry carries its type identifier as item data; lookups go by that and not by the
    // displayed text.
    for (const ImageType &type : writableImageTypes())
        m_format->addItem(type.displayName, type.identifier);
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
    layout->addWidget(m_qualityValue);
    layout->addWidget(m_lossless);
    layout->addWidget(m_compressionLabel);
    layout->addWidget(m_compression);
    layout->addSpacing(12);
    layout->addWidget(m_flattenLabel);
    layout->addWidget(m_flattenButton);
    layout->addSpacing(12);
    layout->addWidget(sizeLabel);
    layout->addWidget(m_size);
    layout->addWidget(m_sizePixels);
    layout->addStretch(1);

    // Start from the options as they were made.
    if (options) {
        // findData() gives -1 for a value not in the list, which would leave the box blank; the
        // first entry is taken instead.
        m_format->setCurrentIndex(std::max(0, m_format->findData(options->imageUTType())));
        // Rounded, not truncated: 0.29 * 100 is slightly below 29 in floating point and would show
        // as 28.
        m_quality->setValue(int(std::lround(options->quality() * 100)));
        m_lossless->setChecked(options->lossless());
        m_compression->setCurrentIndex(std::max(0, m_compression->findData(options->tiffCompression())));
    }
    m_size->setValue(options ? options->scalePercent() : 100);
    m_sizePixels->setObjectName(QStringLiteral("saveSizePixels"));
    showSizePixels();
    // valueChanged is not connected yet, so the number beside the slider is filled in by hand.
    m_qualityValue->setNum(m_quality->value());
    showFlattenColor();
    showOptionsOfFormat();

    connect(m_format, &QComboBox::currentIndexChanged, this, &SaveOptionsAccessory::formatChosen);
    // The slider counts whole per cents and the options hold a fraction: 85 is stored as 0.85.
    connect(m_quality, &QSlider::valueChanged, this, [this](int value) {
        m_qualityValue->setNum(value);
        if (m_options)
            m_options->setQuality(value / 100.0);
    });
    connect(m_lossless, &QCheckBox::toggled, this, [this](bool lossless) {
        if (m_options)
            m_options->setLossless(lossless);
        showOptionsOfFormat();
    });
    connect(m_compression, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_options)
            m_options->setTiffCompression(m_compression->itemData(index).toInt());
    });
    connect(m_size, &QSpinBox::valueChanged, this, [this](int percent) {
        if (m_options)
            m_options->setScalePercent(percent);
    });
    connect(m_flattenButton, &QPushButton::clicked, this, &SaveOptionsAccessory::pickFlattenColor);
    // Covers changes that do not start in these controls, such as a new full size or a picked
    // colour. The remaining controls are not re-read here.
    if (options)
        connect(options, &SaveOptions::changed, this, [this] {
            showFlattenColor();
            showSizePixels();
        });
    // The object name is the one Qt's own file dialog gives its name field, so the non-native
    // dialog must be in place by now. Without the field, typed names do not change the format.
    m_nameField = panel ? panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
    if (m_nameField)
        connect(m_nameField, &QLineEdit::textChanged, this, &SaveOptionsAccessory::followTypedName);
}

void SaveOptionsAccessory::formatChosen(int index)
{
    if (m_options)
        m_options->setImageUTType(m_format->itemData(index).toString());
    showOptionsOfFormat();
    // A format chosen by typing its extension keeps the name as typed ("beach.jpg" stays .jpg).
    if (!m_followingName)
        followExtension();
}

// Also runs when followExtension() rewrites the name; the format already matches by then, so the
// second test ends the round trip. A name without a listed format's extension gives -1 and leaves
// the format alone.
void SaveOptionsAccessory::followTypedName(const QString &name)
{
    const int index = m_format->findData(typeForFileName(name));
    if (index < 0 || index == m_format->currentIndex())
        return;
    // setCurrentIndex() calls formatChosen() before it returns, so the flag is set for exactly
    // that call.
    m_followingName = true;
    m_format->setCurrentIndex(index);
    m_followingName = false;
}

void SaveOptionsAccessory::completeTypedName()
{
    if (!m_nameField || !m_options)
        return;
    // A folder typed to go into is left for the panel to open.
    const QString typed = m_nameField->text();
    // A relative name is resolved against the folder the panel shows; filePath() returns an
    // absolute one unchanged.
    if (typed == QLatin1String("..")
        || (m_panel && QFileInfo(QDir(m_panel->directory()).filePath(typed)).isDir()))
        return;
    const QString name = m_options->fileNameToSave(typed);
    // setText() clears the selection and undo history, so it is skipped when the name is already
    // complete.
    if (name != m_nameField->text())
        m_nameField->setText(name);
}

void SaveOptionsAccessory::showFlattenColor()
{
    const QColor color = m_options ? m_options->flattenColor() : QColor(Qt::white);
    QPixmap swatch(16, 16);
    swatch.fill(color);
    {
        // The inner scope ends the painter before the pixmap is used as an icon.
        QPainter painter(&swatch);
        painter.setPen(palette().color(QPalette::WindowText));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so 15 × 15
        // is drawn to stay inside the 16 × 16 swatch.
        painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    }
    m_flattenButton->setIcon(swatch);
    m_flattenButton->setText(color == QColor(Qt::white)       ? tr("White")
                                 : color == QColor(Qt::black) ? tr("Black")
                                                              : color.name(QColor::HexRgb));
}

void SaveOptionsAccessory::showSizePixels()
{
    const QSize full = m_options ? m_options->fullSize() : QSize();
    m_sizePixels->setVisible(!full.isEmpty());
    if (full.isEmpty())
        return;
    // A null m_options gave an empty size and returned above, so it can be dereferenced here.
    const QSize saved = exportedSize(full, ExportSize { double(m_options->scalePercent()), {} });
    m_sizePixels->setText(tr("%1 × %2 pixels").arg(saved.width()).arg(saved.height()));
}

// open() returns at once, and the picker deletes itself when closed. colorSelected comes only when
// the choice is confirmed, so cancelling keeps the old colour; a new one reaches the swatch
// through changed().
void SaveOptionsAccessory::pickFlattenColor()
{
    auto *picker = new QColorDialog(m_options ? m_options->flattenColor() : QColor(Qt::white), this);
    picker->setOption(QColorDialog::DontUseNativeDialog, true);
    picker->setWindowTitle(tr("Transparent Parts Become"));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QColorDialog::colorSelected, this, [this](const QColor &color) {
        if (m_options)
            m_options->setFlattenColor(color);
    });
    picker->open();
}

// Shows only the controls the current format has a use for; an unknown type hides them all.
void SaveOptionsAccessory::showOptionsOfFormat()
{
    const ImageType *type = findImageType(m_format->currentData().toString());
    const bool quality = type && type->hasQuality, lossless = type && type->hasLossless;
    m_qualityLabel->setVisible(quality);
    m_quality->setVisible(quality);
    m_qualityValue->setVisible(quality);
    // The lossless box can stay ticked while hidden, so it greys out the slider only for a format
    // that offers lossless coding.
    m_quality->setEnabled(!(lossless && m_lossless->isChecked()));
    m_qualityValue->setEnabled(m_quality->isEnabled());
    m_lossless->setVisible(lossless);
    const bool compression = type && type->hasTiffCompression;
    m_compressionLabel->setVisible(compression);
    m_compression->setVisible(compression);
    const bool flatten = type && !type->hasAlpha;
    m_flattenLabel->setVisible(flatten);
    m_flattenButton->setVisible(flatten);
}

void SaveOptionsAccessory::followExtension()
{
    const QString extension = preferredFilenameExtension(m_format->currentData().toString());
    if (!m_panel || extension.isEmpty())
        return;
    // The name as typed lives in the dialog's name field; without one, go through the selection.
    if (auto *nameField = m_panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
        // This fires textChanged and so followTypedName(), which finds the format already chosen.
        nameField->setText(fileNameWithExtension(nameField->text(), extension));
        return;
    }
    // With nothing selected, value(0) is an empty string and the name is left alone.
    const QString selected = QFileInfo(m_panel->selectedFiles().value(0)).fileName();
    if (!selected.isEmpty())
        m_panel->selectFile(fileNameWithExtension(selected, extension));
}

} // namespace lustrava
