// The tilted preview fitted from the composite's rows as they are made shows what fitting the whole
// composite shows, for sliders moved by the user.
#include "LaunchFixture.h"

#include "app/PreviewRefresh.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QLineEdit>
#include <QSlider>
#include <QTest>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class TiltedPreviewTest : public LaunchFixture
{
protected:
    QSlider *slider(const QString &key) { return ui.window->findChild<QSlider *>(key + "Slider"); }

    void type(const QString &key, const QString &text)
    {
        QLineEdit *f = ui.window->findChild<QLineEdit *>(key + "TextField");
        QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f, Qt::Key_Delete);
        QTest::keyClicks(f, text);
        QTest::keyClick(f, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // The two steps: the whole composite for the controller's present settings, fitted into the viewer.
    Bitmap wholeCompositeFitted()
    {
        const Bitmap composite
            = reflectedImage(getCGImageRef(*controller().model.scaledImage), controller().environment());
        const ImageRef wrapped = CreateImageWithBitmap(composite);
        const QSizeF fitted = FitSizeInRect(wrapped->size(), previewRect(&viewer()));
        return getCGImageRef(*imageByScalingProportionallyToSize(*wrapped, fitted));
    }

    static bool sameBytes(const Bitmap &a, const Bitmap &b)
    {
        return a.image().convertToFormat(QImage::Format_RGBA8888_Premultiplied)
            == b.image().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    }
};

} // namespace

TEST_F(TiltedPreviewTest, SliderStepsShowTheWholeCompositeFitted)
{
    launch();
    type("perspectiveWidth", "10");
    type("perspectiveHeight", "60");
    type("imagePerspective", "35");
    ASSERT_EQ(controller().environment().tiltSliderValue(), 35.0);
    EXPECT_TRUE(sameBytes(viewer().image(), wholeCompositeFitted()));

    // Each slider's ends and steps on the way: a tilt either side of none, spread and height moved.
    struct Step
    {
        const char *slider;
        Qt::Key key;
        int presses;
    };
    const Step steps[]
        = { { "imagePerspective", Qt::Key_Right, 3 },  { "imagePerspective", Qt::Key_PageUp, 1 },
            { "imagePerspective", Qt::Key_End, 1 },    { "imagePerspective", Qt::Key_Home, 1 },
            { "perspectiveWidth", Qt::Key_PageUp, 2 }, { "perspectiveHeight", Qt::Key_Left, 7 },
            { "imagePerspective", Qt::Key_PageUp, 3 }, { "perspectiveWidth", Qt::Key_End, 1 },
            { "perspectiveHeight", Qt::Key_End, 1 } };
    for (const Step &step : steps) {
        QSlider *s = slider(QString::fromLatin1(step.slider));
        ASSERT_TRUE(s) << step.slider;
        const qint64 before = shownKey();
        for (int i = 0; i < step.presses; ++i)
            QTest::keyClick(s, step.key);
        QCoreApplication::processEvents();
        const std::string what = std::string(step.slider) + " at " + std::to_string(s->value());
        EXPECT_NE(shownKey(), before) << what;
        EXPECT_TRUE(sameBytes(viewer().image(), wholeCompositeFitted())) << what;
    }
}
