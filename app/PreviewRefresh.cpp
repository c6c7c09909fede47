// The reflection settings' reset and the preview refresh cycle of the controller.
#include "VorlaneDesktopController.h"

#include "SettingValues.h"

#include "platform/SettingsStore.h"
#include "adapters/viewer/ImageView.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QCheckBox>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QSlider>

namespace lustrava {

void VorlaneDesktopController::reset(QObject *)
{
    SettingsStore &store = *m_settings;
    store.flush();
    store.reload();
    for (const QString &key : store.keys())
        store.remove(key);

    const std::vector<SettingControls> controls = settingControls();
    for (const ReflectionSetting &setting : reflectionSettings) {
        if (setting.type != SettingType::Float || !setting.registered)
            continue;
        store.setFloat(settingKey(setting), setting.defaultValue);
        for (const SettingControls &c : controls) {
            if (c.setting != &setting)
                continue;
            if (c.slider) {
                const QSignalBlocker blocker(c.slider);
                c.slider->setValue(sliderPosition(setting.defaultValue));
            }
            if (c.textField)
                c.textField->setText(formattedSettingValue(setting.defaultValue));
        }
    }
    store.setBool(settingKey(*findReflectionSetting("applyBackgroundColor")), false);
    if (applyBackgroundColorButton) {
        const QSignalBlocker blocker(applyBackgroundColorButton);
        applyBackgroundColorButton->setChecked(false);
    }
    store.flush();
    sliderChanged(this);
}

void VorlaneDesktopController::perspectiveChanged(QObject *)
{
    sliderChanged(this);
}

void VorlaneDesktopController::loadImage()
{
    if (!image)
        return;
    const QRectF visible = resultView ? resultView->visibleRect() : QRectF();
    scaledImage.reset();
    const QSizeF fitted = FitSizeInRect(image->size(), visible);
    scaledImage = imageByScalingProportionallyToSize(*image, fitted);
    if (!scaledImage)
        return;
    const Bitmap bitmap = getCGImageRef(*scaledImage);
    if (bitmap.isNull())
        return;
    const Bitmap composite = reflectedImage(bitmap, environment());
    if (!composite.isNull() && resultView) {
        resultView->setImage(composite);
        resultView->zoomImageToFit(this);
    }
}

void VorlaneDesktopController::sliderChanged(QObject *)
{
    const Bitmap bitmap = scaledImage ? getCGImageRef(*scaledImage) : Bitmap();
    const Bitmap composite = bitmap.isNull() ? Bitmap() : reflectedImage(bitmap, environment());
    if (!composite.isNull()) {
        if (const ImageRef wrapped = CreateImageWithBitmap(composite)) {
            const QRectF visible = resultView ? resultView->visibleRect() : QRectF();
            const QSizeF fitted = FitSizeInRect(wrapped->size(), visible);
            const ImageRef scaled
                = fitted.isEmpty() ? nullptr : imageByScalingProportionallyToSize(*wrapped, fitted);
            const Bitmap shown = scaled ? getCGImageRef(*scaled) : Bitmap();
            if (!shown.isNull() && resultView)
                resultView->setImage(shown);
        } else if (resultView) {
            resultView->setImage(composite);
            resultView->zoomImageToFit(this);
        }
    }
    resizeFudge();
}

void VorlaneDesktopController::resizeFudge()
{
    if (!resultWindow)
        return;
    // The platform nudges the window one point wider and back so that it lays itself out again and
    // the viewer zooms to fit. Changing the real frame makes the window flicker and jump under X11 and
    // Wayland compositors, so the window relays itself out in place and receives the resize
    // notification the nudge would have caused; its two frame changes end in the same zoom.
    if (QLayout *layout = resultWindow->layout())
        layout->activate();
    windowDidResize();
}

void VorlaneDesktopController::windowDidResize()
{
    if (resultView)
        resultView->zoomImageToFit(this);
}

} // namespace lustrava
