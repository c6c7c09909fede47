#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace lustrava {

class SaveOptions;

// The file name with the extension of the chosen format: a known picture extension is replaced,
// anything else keeps its place and the extension is appended. An empty name stays empty.
QString fileNameWithExtension(const QString &fileName, const QString &extension);

// The save panel's format control: the format and that format's options, written straight into
// the save options. Choosing a format renames the panel's file to its extension; typing a name whose
// extension names a format chooses that format.
class SaveOptionsAccessory : public QWidget
{
    Q_OBJECT

public:
    SaveOptionsAccessory(SaveOptions *options, QFileDialog *panel);

    QComboBox *formatBox() const { return m_format; }
    QSlider *qualitySlider() const { return m_quality; }
    QCheckBox *losslessBox() const { return m_lossless; }
    QComboBox *compressionBox() const { return m_compression; }
    // The quality slider's value as the user reads it.
    QLabel *qualityValue() const { return m_qualityValue; }
    // For formats without alpha: what transparent parts become; clicking picks another colour.
    QLabel *flattenLabel() const { return m_flattenLabel; }
    QPushButton *flattenButton() const { return m_flattenButton; }
    // The size saved, in per cent of the full size (the clipboard and a drag keep the full size).
    QSpinBox *sizeBox() const { return m_size; }
    // The pixels that size gives ("1792 × 1600 pixels"), when the full size is known.
    QLabel *sizePixels() const { return m_sizePixels; }

    // Gives the name field the name it is saved under (the chosen format's extension added to a name
    // without a format's). Run as the panel is confirmed, so that the overwrite question names it.
    void completeTypedName();

private:
    void formatChosen(int index);
    void showOptionsOfFormat();
    void followExtension();
    void followTypedName(const QString &name);
    void showFlattenColor();
    void pickFlattenColor();
    void showSizePixels();

    QPointer<SaveOptions> m_options;
    QFileDialog *m_panel;
    QComboBox *m_format;
    QLabel *m_qualityLabel;
    QSlider *m_quality;
    QLabel *m_qualityValue;
    QCheckBox *m_lossless;
    QLabel *m_compressionLabel;
    QComboBox *m_compression;
    QLabel *m_flattenLabel;
    QPushButton *m_flattenButton;
    QSpinBox *m_size;
    QLabel *m_sizePixels;
    QLineEdit *m_nameField = nullptr;
    bool m_followingName = false;
};

} // namespace lustrava
