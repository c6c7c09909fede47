/*
 * Builds a save dialog, opens it on a window and passes its outcome to a callback.
 */
#include "SavePanel.h"

#include <QFileDialog>

namespace lustrava {

void SavePanel::accept()
{
    // The hook comes first because QFileDialog::accept reads the typed name for its replace check.
    if (m_beforeAccept)
        m_beforeAccept();
    QFileDialog::accept();
}

SavePanel *savePanel(QWidget *window)
{
    auto *panel = new SavePanel(window);
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setWindowTitle(QFileDialog::tr("Save"));
    return panel;
}

void beginSheetForDirectory(QFileDialog *panel, const QString &directory, const QString &file,
                            QWidget *window, std::function<void(QFileDialog *, int)> didEnd)
{
    if (!panel)
        return;
    // Changing the parent without passing the flags would clear them and embed the panel as a
    // plain child widget.
    if (window && panel->parentWidget() != window)
        panel->setParent(window, panel->windowFlags());
    if (!directory.isEmpty())
        panel->setDirectory(directory);
    if (!file.isEmpty())
        panel->selectFile(file);
    // finished carries QDialog::Accepted (1, the OK code) or Rejected, whichever way the panel ended.
    QObject::connect(panel, &QDialog::finished, panel, [panel, didEnd = std::move(didEnd)](int result) {
        if (didEnd)
            didEnd(panel, result);
        // The panel is still emitting finished here, so its deletion waits for the event loop.
        panel->deleteLater();
    });
    panel->open();
}

QString chosenFilename(const QFileDialog *panel)
{
    // An empty selection gives an empty string through value(0).
    return panel ? panel->selectedFiles().value(0) : QString();
}

} // namespace lustrava
