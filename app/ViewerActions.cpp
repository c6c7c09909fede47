/*
 * Turns zoom, tool and colour commands into calls on the image viewer, and keeps the background
 * colour alike in the model, the viewer and the text field. A pick in the shared colour panel
 * arrives through the connection made in start() and goes either to the text view or to the
 * background. A new background also runs the colour callback and then the rebuild callback; a
 * restored one runs neither. setOutlets() has to come before start(), which fills the field
 * through the stored pointer. A null outlet is skipped.
 */
#include "ViewerActions.h"

#include "PictureModel.h"
#include "SenderIndex.h"

#include "adapters/dialogs/ColorPanel.h"
#include "adapters/viewer/ImageView.h"
#include "output/ViewerControls.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QTextEdit>

namespace lustrava {

namespace {

// The zoom steps, as decimal constants (their product is slightly above one).
constexpr double zoomOutStep = 0.7071068;
constexpr double zoomInStep = 1.414214;

} // namespace

ViewerActions::ViewerActions(PictureModel &model, std::function<void()> sliderChanged,
                             std::function<void()> colorChanged, QObject *sender)
    : m_model(model), m_sliderChanged(std::move(sliderChanged)), m_colorChanged(std::move(colorChanged)),
      m_sender(sender)
{ }

void ViewerActions::setOutlets(QMainWindow *resultWindow, QTextEdit *textView, ImageView *resultView,
                               QLineEdit *backgroundColorTextField)
{
    m_window = resultWindow;
    m_textView = textView;
    m_viewer = resultView;
    m_colorField = backgroundColorTextField;
}

void ViewerActions::start()
{
    showBackgroundColor();
    // With m_sender as the context object, the connection ends when the sender is destroyed.
    QObject::connect(&ColorPanel::shared(), &ColorPanel::colorChanged, m_sender,
                     [this] { changeBackgroundColor(); });
}

void ViewerActions::showBackgroundColor()
{
    if (m_colorField)
        m_colorField->setText(backgroundColorString());
}

void ViewerActions::doZoom(QObject *sender)
{
    if (!m_viewer)
        return;
    // From a factor of 1, index 0 asks for 0.7071068 and index 1 for 1.414214, so two steps in
    // about double the size. An index outside 0 to 3 does nothing.
    switch (senderIndex(sender)) {
    case 0:
        m_viewer->setZoomFactor(m_viewer->zoomFactor() * zoomOutStep);
        break;
    case 1:
        m_viewer->setZoomFactor(m_viewer->zoomFactor() * zoomInStep);
        break;
    case 2:
        m_viewer->zoomImageToActualSize(m_sender);
        break;
    case 3:
        m_viewer->zoomImageToFit(m_sender);
        break;
    default:
        break;
    }
}

void ViewerActions::switchToolMode(QObject *sender)
{
    static constexpr ToolMode modes[]
        = { ToolMode::Move, ToolMode::Select, ToolMode::Crop, ToolMode::Rotate, ToolMode::Annotate };
    const int index = senderIndex(sender);
    if (m_viewer && index >= 0 && index < int(std::size(modes)))
        m_viewer->setCurrentToolMode(modes[index]);
}

void ViewerActions::backgroundColor()
{
    ColorPanel::shared().orderFront();
}

void ViewerActions::changeBackgroundColor()
{
    // While the text view has the focus the panel's colour is meant for its selected text.
    if (m_window && m_textView && m_window->focusWidget() == m_textView) {
        // With nothing selected this sets the colour of what is typed next. The model and both
        // callbacks are left alone.
        m_textView->setTextColor(ColorPanel::shared().color().toQColor());
        return;
    }
    takeBackgroundColor(ColorPanel::shared().color());
}

void ViewerActions::clearBackgroundColor()
{
    takeBackgroundColor(Color::clear());
}

void ViewerActions::takeBackgroundColor(const Color &color)
{
    // The model is set first because showBackgroundColor() reads the colour back from it, as does
    // the controller's colour callback.
    m_model.resultViewBackgroundColor = color;
    if (m_viewer)
        m_viewer->setBackgroundColor(m_model.resultViewBackgroundColor);
    showBackgroundColor();
    if (m_colorChanged)
        m_colorChanged();
    // Called without a test, unlike the colour callback, so the constructor must be given a
    // callable one.
    m_sliderChanged();
}

void ViewerActions::restoreBackgroundColor(const Color &color)
{
    m_model.resultViewBackgroundColor = color;
    if (m_viewer)
        m_viewer->setBackgroundColor(color);
    showBackgroundColor();
}

QString ViewerActions::backgroundColorString() const
{
    return lustrava::backgroundColorString(m_model.resultViewBackgroundColor);
}

} // namespace lustrava
