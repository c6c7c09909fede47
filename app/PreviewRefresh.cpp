#include "PreviewRefresh.h"

#include "PictureModel.h"

#include "adapters/viewer/ImageView.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QLayout>
#include <QMainWindow>

namespace lustrava {

QRectF previewRect(const ImageView *viewer)
{
    if (!viewer)
        return {};
    const QRectF visible = viewer->visibleRect();
    const double ratio = viewer->devicePixelRatioF();
    return QRectF(visible.topLeft() * ratio, visible.size() * ratio);
}

QString noCompositeReason()
{
    return QStringLiteral("No picture with these settings\n\nThe reflection settings give no picture for "
                          "this photo (a Height that leaves less than one row of reflection, for "
                          "instance). Change them to see it again.");
}

PreviewRefresh::PreviewRefresh(PictureModel &model, const ReflectionEnvironment &environment, QObject *sender)
    : m_model(model), m_environment(environment), m_sender(sender)
{ }

void PreviewRefresh::setOutlets(QMainWindow *resultWindow, ImageView *resultView)
{
    m_window = resultWindow;
    m_viewer = resultView;
}

void PreviewRefresh::loadImage()
{
    if (!m_model.image)
        return;
    m_shownAsLoaded = true;
    const QRectF visible = previewRect(m_viewer);
    m_scaledFor = visible;
    m_model.scaledImage.reset();
    const QSizeF fitted = FitSizeInRect(m_model.image->size(), visible);
    m_model.scaledImage = imageByScalingProportionallyToSize(*m_model.image, fitted);
    if (!m_model.scaledImage)
        return;
    const Bitmap bitmap = getCGImageRef(*m_model.scaledImage);
    if (bitmap.isNull())
        return;
    const Bitmap composite = reflectedImage(bitmap, m_environment);
    if (composite.isNull()) {
        showNoComposite();
    } else if (m_viewer) {
        m_viewer->setImage(composite);
        m_viewer->zoomImageToFit(m_sender);
    }
}

void PreviewRefresh::showNoComposite()
{
    if (m_viewer)
        m_viewer->showNoImage(noCompositeReason());
}

bool PreviewRefresh::showFittedRows(const PictureRows &rows)
{
    const QSizeF fitted = FitSizeInRect(QSizeF(rows.width(), rows.height()), previewRect(m_viewer));
    if (fitted.isEmpty())
        return true; // the whole composite would show nothing either
    const ImageRef scaled = rowsByScalingProportionallyToSize(rows, fitted);
    const Bitmap shown = scaled ? getCGImageRef(*scaled) : Bitmap();
    if (shown.isNull())
        return false;
    if (m_viewer)
        m_viewer->setImage(shown);
    return true;
}

void PreviewRefresh::sliderChanged()
{
    m_shownAsLoaded = false;
    const Bitmap bitmap = m_model.scaledImage ? getCGImageRef(*m_model.scaledImage) : Bitmap();
    CompositeForFitting made
        = bitmap.isNull() ? CompositeForFitting() : reflectedForFitting(bitmap, m_environment);
    if (made.rows) {
        // A tilted composite is fitted as its rows are made: never written out whole and read back.
        if (showFittedRows(*made.rows)) {
            resizeFudge();
            return;
        }
        made.composite = Bitmap(renderAllRows(*made.rows));
        if (made.composite.isNull())
            made.composite = reflectedImage(bitmap, m_environment);
    }
    const Bitmap &composite = made.composite;
    if (composite.isNull() && !bitmap.isNull())
        showNoComposite();
    if (!composite.isNull()) {
        if (const ImageRef wrapped = CreateImageWithBitmap(composite)) {
            const QRectF visible = previewRect(m_viewer);
            const QSizeF fitted = FitSizeInRect(wrapped->size(), visible);
            const ImageRef scaled
                = fitted.isEmpty() ? nullptr : imageByScalingProportionallyToSize(*wrapped, fitted);
            const Bitmap shown = scaled ? getCGImageRef(*scaled) : Bitmap();
            if (!shown.isNull() && m_viewer)
                m_viewer->setImage(shown);
        } else if (m_viewer) {
            m_viewer->setImage(composite);
            m_viewer->zoomImageToFit(m_sender);
        }
    }
    resizeFudge();
}

void PreviewRefresh::resizeFudge()
{
    if (!m_window)
        return;
    // The platform nudges the window one point wider and back so that it lays itself out again and
    // the viewer zooms to fit. Changing the real frame makes the window flicker and jump under X11 and
    // Wayland compositors, so the window relays itself out in place and receives the resize
    // notification the nudge would have caused; its two frame changes end in the same zoom.
    if (QLayout *layout = m_window->layout())
        layout->activate();
    windowDidResize();
}

void PreviewRefresh::windowDidShow()
{
    if (m_model.image && m_model.scaledImage && previewRect(m_viewer) != m_scaledFor)
        loadImage();
}

void PreviewRefresh::windowDidResize()
{
    if (m_viewer)
        m_viewer->zoomImageToFit(m_sender);
}

} // namespace lustrava
