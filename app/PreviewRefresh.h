#pragma once

#include "platform/PictureRows.h"

#include <QRectF>
#include <QString>

class QMainWindow;
class QObject;

namespace lustrava {

class ImageView;
class ReflectionEnvironment;
struct PictureModel;

// The rectangle previews are fitted into: the viewer's visible area in device pixels, so that a
// preview is as sharp as the screen at any pixel ratio (in points at a ratio of 1). Empty without a
// viewer.
QRectF previewRect(const ImageView *viewer);

// What the viewer says when the settings give no composite for the picture.
QString noCompositeReason();

// The preview cycle: the picture's preview-size copy made when it arrives, the composite rebuilt
// from that copy on every change, and the viewer zoomed to fit.
class PreviewRefresh
{
public:
    // sender: what the viewer's zoom calls name as their sender (the controller).
    PreviewRefresh(PictureModel &model, const ReflectionEnvironment &environment, QObject *sender);

    void setOutlets(QMainWindow *resultWindow, ImageView *resultView);

    void loadImage();
    void sliderChanged();
    void resizeFudge();
    void windowDidResize();
    // The window was shown: a preview made for the viewer before it had its size (at launch) is made
    // again for the viewer as it is.
    void windowDidShow();
    // Whether the preview shown was made as its picture arrived (the whole composite, zoomed to fit)
    // rather than rebuilt for a change (fitted first): undo makes it again the same way, to the byte.
    bool shownAsLoaded() const { return m_shownAsLoaded; }

private:
    // Shows the composite fitted into the viewer from its rows; false when it cannot.
    bool showFittedRows(const PictureRows &rows);
    // The viewer shows no composite, saying why, rather than an earlier one.
    void showNoComposite();

    PictureModel &m_model;
    const ReflectionEnvironment &m_environment;
    QObject *m_sender;
    QMainWindow *m_window = nullptr;
    ImageView *m_viewer = nullptr;
    // The rectangle the preview-size copy was made for.
    QRectF m_scaledFor;
    bool m_shownAsLoaded = false;
};

} // namespace lustrava
