/*
 * Pictures come in from the file panel, from a path, or from clipboard and drop data, and end in
 * the same two steps: the model takes the picture, then the load callback runs. The model is
 * touched only once the picture has been read, so a failed attempt leaves the current one in
 * place. Files, whether chosen or dropped, go through openFile, which also reports the path; a
 * picture carried as data has no path to report.
 */
#include "PhotoLoader.h"

#include "CarriedPicture.h"
#include "OpenPanel.h"
#include "PictureModel.h"
#include "PreviewRefresh.h"

#include "adapters/viewer/ImageView.h"
#include "platform/LocalPath.h"
#include "platform/PictureIO.h"
#include "render/ImageConversions.h"
#include "render/JobBudget.h"
#include "sources/SaveFilename.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <cmath>

namespace lustrava {

PhotoLoader::PhotoLoader(PictureModel &model, std::function<void()> loadImage, Alert alert,
                         std::function<void(const QString &path)> fileOpened)
    : m_model(model), m_loadImage(std::move(loadImage)), m_alert(std::move(alert)),
      m_fileOpened(std::move(fileOpened))
{ }

// Both pointers are kept without ownership: the window becomes the file panel's parent, and the
// viewer sets the size at which a new file is first decoded.
void PhotoLoader::setOutlets(QWidget *resultWindow, ImageView *resultView)
{
    m_window = resultWindow;
    m_viewer = resultView;
}

void PhotoLoader::browse(const QStringList &recentPhotos)
{
    QFileDialog panel(m_window, QStringLiteral("Choose photo"));
    // Our own panel, so that its title, button and filter are the ones given here on every desktop.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setOption(QFileDialog::ReadOnly); // no new folders
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    panel.setNameFilters(OpenPanel::nameFilters());
    panel.setDirectory(OpenPanel::startFolder(recentPhotos));
    panel.setWindowModality(Qt::ApplicationModal);
    if (panel.exec() != QDialog::Accepted)
        return;
    for (qsizetype i = 0; i < panel.selectedFiles().size(); ++i) {
        const QStringList chosen = panel.selectedFiles();
        if (i < chosen.size() && !chosen[i].isEmpty())
            openFile(chosen[i]);
    }
}

bool PhotoLoader::imagePathChanged(const QString &path)
{
    const ImageRef picture = Image::initByReferencingFile(path);
    if (!picture)
        return false;
    // Read it now, at the size the preview will ask for, so that a file holding no picture changes
    // nothing and says why; the preview then draws from this very decode.
    const QRectF visible = previewRect(m_viewer);
    const QSizeF fitted = FitSizeInRect(picture->size(), visible);
    // Rounded up to whole pixels, so a fitted size of 600 by 399.2 asks for 600 by 400 and a side
    // under one pixel does not become zero.
    const QSize pixels(int(std::ceil(fitted.width())), int(std::ceil(fitted.height())));
    const Status fits = checkReadingBudget(jobPictureSize(*picture));
    const QString name = LocalPath::shownFileName(path);
    // The budget comes first because the || then skips the decode for a picture that exceeds it.
    // The alert's reason follows the same order: the budget's if that failed, otherwise the
    // picture's own error.
    if (!fits || picture->bitmapForDrawing(pixels).isNull()) {
        m_alert(
            QStringLiteral("The picture could not be opened."),
            QStringLiteral("\u201C%1\u201D: %2").arg(name, fits ? picture->errorString() : fits.reason()));
        return false;
    }
    // A byte that is not UTF-8 is read as Latin-1 in the name the save panel suggests.
    m_model.takePicture(picture, saveFilenameForPath(LocalPath::shown(path)), name);
    m_loadImage();
    return true;
}

// The path is reported only after the picture was taken, so a file that failed to open never
// reaches the callback, which may be empty.
bool PhotoLoader::openFile(const QString &path)
{
    if (!imagePathChanged(path))
        return false;
    if (m_fileOpened)
        m_fileOpened(path);
    return true;
}

// A local file URL is enough for a yes, without looking into the file, so openMimeData may still
// fail on data accepted here.
bool PhotoLoader::mayCarryPicture(const QMimeData *data)
{
    if (!data)
        return false;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return CarriedPicture::offersPicture(*data);
}

bool PhotoLoader::openMimeData(const QMimeData *data, const QString &dataSaveName)
{
    if (data) {
        for (const QUrl &url : data->urls()) {
            // The first local file decides the outcome, even if it fails to open: with a web
            // address, a.png and b.png, only a.png is tried, and picture data carried alongside is
            // not used instead.
            if (url.isLocalFile())
                return openFile(LocalPath::fromUrl(url));
        }
    }
    if (!data || !CarriedPicture::offersPicture(*data)) {
        m_alert(QStringLiteral("There is no picture to take."),
                QStringLiteral("The clipboard or the dropped data holds no picture that Lustrava can read."));
        return false;
    }
    Result<QImage> read = CarriedPicture::read(*data);
    if (!read) {
        m_alert(QStringLiteral("There is no picture to take."),
                QStringLiteral("The picture on the clipboard or in the dropped data cannot be read: %1")
                    .arg(read.reason()));
        return false;
    }
    // The caller's save name is used only here; a file gets its name from its path.
    m_model.takePicture(Image::initWithBitmap(Bitmap(std::move(read).value())), dataSaveName);
    m_loadImage();
    return true;
}

} // namespace lustrava
