#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QSlider;

namespace lustrava {

class SaveOptions;

// The file name with the extension of the chosen format: a known picture extension is replaced,
// anything else keeps its place and the extension is appended. An empty name stays empty.
QString fileNameWithExtension(const QString &fileName, const QString &extension);

// The save panel's format control: the format and that format's options, written straight into
// the save options. Choosing a format renames the panel's file to its extension.
class SaveOptionsAccessory : public QWidget
{
    Q_OBJECT

public:
    SaveOptionsAccessory(SaveOptions *options, QFileDialog *panel);

    QComboBox *formatBox() const { return m_format; }
    QSlider *qualitySlider() const { return m_quality; }
    QCheckBox *losslessBox() const { return m_lossless; }
    QComboBox *compressionBox() const { return m_compression; }

private:
    void formatChosen(int index);
    void showOptionsOfFormat();
    void followExtension();

    QPointer<SaveOptions> m_options;
    QFileDialog *m_panel;
    QComboBox *m_format;
    QLabel *m_qualityLabel;
    QSlider *m_quality;
    QCheckBox *m_lossless;
    QLabel *m_compressionLabel;
    QComboBox *m_compression;
};

} // namespace lustrava
