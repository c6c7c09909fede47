#pragma once

#include "LaunchFixture.h"

#include "app/PreviewRefresh.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QLineEdit>
#include <QSlider>
#include <QTest>

namespace lustrava::testing {

// The window's setting controls driven by real key events, and the preview they should bring.
class SettingFieldsFixture : public LaunchFixture
{
protected:
    QSlider *slider(const QString &key) { return ui.window->findChild<QSlider *>(key + "Slider"); }
    QLineEdit *field(const QString &key) { return ui.window->findChild<QLineEdit *>(key + "TextField"); }

    // Replaces the field's text as the user does, then presses Return.
    void type(const QString &key, const QString &text)
    {
        QLineEdit *f = field(key);
        QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f, Qt::Key_Delete);
        QTest::keyClicks(f, text);
        QTest::keyClick(f, Qt::Key_Return);
    }

    // The preview for these settings in two plain steps: the whole composite, then its fit into the
    // viewer.
    Bitmap fittedPreview(const ReflectionEnvironment &environment)
    {
        const Bitmap composite = reflectedImage(getCGImageRef(*controller().model.scaledImage), environment);
        const ImageRef wrapped = CreateImageWithBitmap(composite);
        const QSizeF fitted = FitSizeInRect(wrapped->size(), previewRect(&viewer()));
        return getCGImageRef(*imageByScalingProportionallyToSize(*wrapped, fitted));
    }

    static bool samePixels(const Bitmap &a, const Bitmap &b)
    {
        return a.image().convertToFormat(QImage::Format_RGBA8888_Premultiplied)
            == b.image().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    }
};

} // namespace lustrava::testing
