#pragma once

#include <QString>

#include <functional>

class QLineEdit;
class QMainWindow;
class QObject;
class QTextEdit;

namespace lustrava {

struct Color;
class ImageView;
struct PictureModel;

// Zoom, tool modes and the viewer's background colour.
class ViewerActions
{
public:
    // sender: what the viewer's zoom calls name as their sender (the controller); sliderChanged: the
    // preview rebuild.
    // colorChanged: told of every new background colour, after it is in the model.
    ViewerActions(PictureModel &model, std::function<void()> sliderChanged,
                  std::function<void()> colorChanged, QObject *sender);

    void setOutlets(QMainWindow *resultWindow, QTextEdit *textView, ImageView *resultView,
                    QLineEdit *backgroundColorTextField);

    // The start-up steps: the colour string shown, the colour panel observed.
    void start();

    void doZoom(QObject *sender);
    void switchToolMode(QObject *sender);
    void backgroundColor();
    void clearBackgroundColor();
    void changeBackgroundColor();
    QString backgroundColorString() const;
    // Shows a colour put back (undo, a preset) in the model, the viewer and the field; nothing told,
    // nothing rebuilt.
    void restoreBackgroundColor(const Color &color);

private:
    // The viewer's new background colour: shown, told, and the preview rebuilt on it.
    void takeBackgroundColor(const Color &color);
    void showBackgroundColor();

    PictureModel &m_model;
    std::function<void()> m_sliderChanged;
    std::function<void()> m_colorChanged;
    QObject *m_sender;
    QMainWindow *m_window = nullptr;
    QTextEdit *m_textView = nullptr;
    ImageView *m_viewer = nullptr;
    QLineEdit *m_colorField = nullptr;
};

} // namespace lustrava
