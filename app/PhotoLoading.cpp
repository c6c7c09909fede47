// Photo loading: the open panel and the entry for every picture that comes from a file.
#include "VorlaneDesktopController.h"

#include "sources/SaveFilename.h"

#include "adapters/viewer/ImageView.h"
#include "render/ImageConversions.h"
#include "render/JobBudget.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>

#include <cmath>

namespace lustrava {

namespace {

// Matched in any letter case by the panel.
const QStringList photoExtensions
    = { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jp2"),  QStringLiteral("bmp"),
        QStringLiteral("png"), QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("psd") };

QString photoNameFilter()
{
    QStringList patterns;
    for (const QString &extension : photoExtensions)
        patterns << QStringLiteral("*.") + extension;
    return QStringLiteral("Photos (%1)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

void VorlaneDesktopController::browse(QObject *)
{
    QFileDialog panel(resultWindow, QStringLiteral("Choose photo"));
    // Our own panel, so that its title, button and filter are the ones given here on every desktop.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setOption(QFileDialog::ReadOnly); // no new folders
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    panel.setNameFilter(photoNameFilter());
    panel.setWindowModality(Qt::ApplicationModal);
    if (panel.exec() != QDialog::Accepted)
        return;
    for (qsizetype i = 0; i < panel.selectedFiles().size(); ++i) {
        const QStringList chosen = panel.selectedFiles();
        if (i < chosen.size() && !chosen[i].isEmpty())
            imagePathChanged(chosen[i]);
    }
}

void VorlaneDesktopController::imagePathChanged(const QString &path)
{
    const ImageRef picture = Image::initByReferencingFile(path);
    if (!picture)
        return;
    // Read it now, at the size the preview will ask for, so that a file holding no picture changes
    // nothing and says why; the preview then draws from this very decode.
    const QRectF visible = resultView ? resultView->visibleRect() : QRectF();
    const QSizeF fitted = FitSizeInRect(picture->size(), visible);
    const QSize pixels(int(std::ceil(fitted.width())), int(std::ceil(fitted.height())));
    const Status fits = checkReadingBudget(jobPictureSize(*picture));
    if (!fits || picture->bitmapForDrawing(pixels).isNull()) {
        const QString name = QFileInfo(path).fileName();
        doAlert(QStringLiteral("The picture could not be opened."),
                QStringLiteral("\u201C%1\u201D: %2").arg(name, fits ? picture->errorString() : fits.reason()),
                resultWindow, AlertStyle::Warning);
        return;
    }
    image = picture;
    saveFilename = saveFilenameForPath(path);
    loadImage();
}

} // namespace lustrava
