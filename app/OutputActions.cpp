// Saving, the clipboard and the hand-off to the desktop's picture viewer.
#include "VorlaneDesktopController.h"

#include "output/BusyCursor.h"
#include "output/Clipboard.h"
#include "output/HandOff.h"
#include "output/ImageSource.h"
#include "output/SaveName.h"
#include "output/SavePanel.h"
#include "output/SaveResult.h"
#include "output/WindowHiding.h"
#include "platform/audio/Sound.h"
#include "platform/saveoptions/SaveOptions.h"
#include "platform/viewer/ImageView.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMainWindow>

namespace lustrava {

void VorlaneDesktopController::save(QObject *)
{
    if (!image)
        return;
    std::optional<ImageSource> source;
    {
        // The whole picture is encoded to learn its properties: that takes a moment for a large one.
        const BusyCursor busy;
        source = ImageSource::createWithData(image->TIFFRepresentation());
    }
    if (!source)
        return;
    saveOptions = std::make_shared<SaveOptions>(source->propertiesAtIndex(0), source->type());
    QFileDialog *panel = savePanel(resultWindow);
    saveOptions->addSaveOptionsAccessoryViewToSavePanel(panel);
    beginSheetForDirectory(
        panel, QString(), suggestedSaveName(saveFilename, source->type()), resultWindow,
        [this](QFileDialog *ended, int returnCode) { savePanelDidEnd(ended, returnCode, nullptr); });
}

void VorlaneDesktopController::savePanelDidEnd(QFileDialog *panel, int returnCode, void *)
{
    if (returnCode != panelOKButton || !image)
        return;
    const QString path = chosenFilename(panel);
    if (path.isEmpty() || !saveOptions)
        return;
    const QString type = saveOptions->imageUTType();
    const BusyCursor busy;
    const Bitmap bitmap = getCGImageRef(*image);
    if (bitmap.isNull())
        return;
    // Built now, with the settings and background colour in force when the user confirmed.
    const Bitmap composite = reflectedImage(bitmap, environment());
    if (composite.isNull())
        return;
    QString reason;
    if (!writeComposite(composite, path, type, saveOptions->imageProperties(), &reason))
        doAlert(saveFailureMessage(), saveFailureInformativeText(path, reason), resultWindow,
                AlertStyle::Warning);
}

void VorlaneDesktopController::saveAndEdit(QObject *)
{
    openInEditor = true;
    save(this);
}

void VorlaneDesktopController::closeNoSave(QObject *)
{
    orderOut(resultWindow);
}

void VorlaneDesktopController::openInPreview(QObject *)
{
    const Bitmap picture = resultView ? resultView->image() : Bitmap();
    const QVariantMap properties = saveOptions ? saveOptions->imageProperties() : QVariantMap();
    QString failure;
    const QString path
        = handOff(picture, properties, fileOpener ? fileOpener : FileOpener(openWithDefaultApplication),
                  QDir::tempPath(), &failure);
    if (path.isEmpty() && !failure.isEmpty())
        doAlert(handOffFailureMessage(), failure, resultWindow, AlertStyle::Warning);
}

void VorlaneDesktopController::putImageOnClipboard(QObject *)
{
    sliderChanged(this);
    if (!image)
        return;
    {
        const BusyCursor busy;
        const Bitmap bitmap = getCGImageRef(*image);
        if (bitmap.isNull())
            return;
        const Bitmap composite = reflectedImage(bitmap, environment());
        if (composite.isNull() || !copyTIFFToClipboard(composite, QGuiApplication::clipboard()))
            return;
    }
    if (const std::shared_ptr<Sound> sound = completionSound())
        sound->play();
}

} // namespace lustrava
