#include "PhotoLoader.h"

#include "PictureModel.h"

#include "platform/viewer/ImageView.h"
#include "render/ImageConversions.h"
#include "sources/SaveName.h"

#include <QFileDialog>
#include <QFileInfo>

#include <cmath>

namespace lustrava {

namespace {

QString photoNameFilter()
{
    QStringList patterns;
    for (const QString &extension : PhotoLoader::photoExtensions())
        patterns << QStringLiteral("*.") + extension;
    return QStringLiteral("Photos (%1)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

const QStringList &PhotoLoader::photoExtensions()
{
    static const QStringList extensions
        = { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jp2"),  QStringLiteral("bmp"),
            QStringLiteral("png"), QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("psd") };
    return extensions;
}

PhotoLoader::PhotoLoader(PictureModel &model, std::function<void()> loadImage, Alert alert)
    : m_model(model), m_loadImage(std::move(loadImage)), m_alert(std::move(alert))
{ }

void PhotoLoader::setOutlets(QWidget *resultWindow, ImageView *resultView)
{
    m_window = resultWindow;
    m_viewer = resultView;
}

void PhotoLoader::browse()
{
    QFileDialog panel(m_window, QStringLiteral("Choose photo"));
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

void PhotoLoader::imagePathChanged(const QString &path)
{
    const ImageRef picture = Image::initByReferencingFile(path);
    if (!picture)
        return;
    // Read it now, at the size the preview will ask for, so that a file holding no picture changes
    // nothing and says why; the preview then draws from this very decode.
    const QRectF visible = m_viewer ? m_viewer->visibleRect() : QRectF();
    const QSizeF fitted = FitSizeInRect(picture->size(), visible);
    const QSize pixels(int(std::ceil(fitted.width())), int(std::ceil(fitted.height())));
    if (picture->bitmapForDrawing(pixels).isNull()) {
        const QString name = QFileInfo(path).fileName();
        m_alert(QStringLiteral("The picture could not be opened."),
                QStringLiteral("\u201C%1\u201D: %2").arg(name, picture->errorString()));
        return;
    }
    m_model.takePicture(picture, saveFilenameForPath(path));
    m_loadImage();
}

} // namespace lustrava
