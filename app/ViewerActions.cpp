// Zoom, tool modes and the viewer's background colour.
#include "VorlaneDesktopController.h"

#include "SenderIndex.h"

#include "output/ViewerControls.h"

#include "platform/dialogs/ColorPanel.h"
#include "platform/viewer/ImageView.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QTextEdit>

namespace lustrava {

namespace {

// The zoom steps, as decimal constants (their product is slightly above one).
constexpr double zoomOutStep = 0.7071068;
constexpr double zoomInStep = 1.414214;

} // namespace

void VorlaneDesktopController::startViewerControls()
{
    showBackgroundColor();
    ColorPanel &panel = ColorPanel::shared();
    connect(&panel, &ColorPanel::colorChanged, this, &VorlaneDesktopController::changeBackgroundColor);
}

void VorlaneDesktopController::showBackgroundColor()
{
    if (resultViewBackgroundColorTextField)
        resultViewBackgroundColorTextField->setText(backgroundColorString());
}

void VorlaneDesktopController::doZoom(QObject *sender)
{
    if (!resultView)
        return;
    switch (senderIndex(sender)) {
    case 0:
        resultView->setZoomFactor(resultView->zoomFactor() * zoomOutStep);
        break;
    case 1:
        resultView->setZoomFactor(resultView->zoomFactor() * zoomInStep);
        break;
    case 2:
        resultView->zoomImageToActualSize(this);
        break;
    case 3:
        resultView->zoomImageToFit(this);
        break;
    default:
        break;
    }
}

void VorlaneDesktopController::switchToolMode(QObject *sender)
{
    static constexpr ToolMode modes[]
        = { ToolMode::Move, ToolMode::Select, ToolMode::Crop, ToolMode::Rotate, ToolMode::Annotate };
    const int index = senderIndex(sender);
    if (resultView && index >= 0 && index < int(std::size(modes)))
        resultView->setCurrentToolMode(modes[index]);
}

void VorlaneDesktopController::backgroundColor(QObject *)
{
    ColorPanel::shared().orderFront();
}

void VorlaneDesktopController::changeBackgroundColor()
{
    // While the text view has the focus the panel's colour is meant for its selected text.
    if (resultWindow && textView && resultWindow->focusWidget() == textView) {
        textView->setTextColor(ColorPanel::shared().color().toQColor());
        return;
    }
    resultViewBackgroundColor = ColorPanel::shared().color();
    if (resultView)
        resultView->setBackgroundColor(resultViewBackgroundColor);
    showBackgroundColor();
    sliderChanged(this);
}

void VorlaneDesktopController::clearBackgroundColor(QObject *)
{
    resultViewBackgroundColor = Color::clear();
    if (resultView)
        resultView->setBackgroundColor(resultViewBackgroundColor);
    showBackgroundColor();
    sliderChanged(this);
}

QString VorlaneDesktopController::backgroundColorString() const
{
    return lustrava::backgroundColorString(resultViewBackgroundColor);
}

} // namespace lustrava
