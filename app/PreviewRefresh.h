#pragma once

class QMainWindow;
class QObject;

namespace lustrava {

class ImageView;
class ReflectionEnvironment;
struct PictureModel;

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

private:
    PictureModel &m_model;
    const ReflectionEnvironment &m_environment;
    QObject *m_sender;
    QMainWindow *m_window = nullptr;
    ImageView *m_viewer = nullptr;
};

} // namespace lustrava
