// The tilted preview fitted from the composite's rows as they are made shows what fitting the whole
// composite shows, for sliders moved by the user.
#include "SettingFieldsFixture.h"

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class TiltedPreviewTest : public SettingFieldsFixture
{
};

} // namespace

TEST_F(TiltedPreviewTest, SliderStepsShowTheWholeCompositeFitted)
{
    launch();
    type("perspectiveWidth", "10");
    type("perspectiveHeight", "60");
    type("imagePerspective", "35");
    QCoreApplication::processEvents();
    ASSERT_EQ(controller().environment().tiltSliderValue(), 35.0);
    EXPECT_TRUE(samePixels(viewer().image(), fittedPreview(controller().environment())));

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
        EXPECT_TRUE(samePixels(viewer().image(), fittedPreview(controller().environment()))) << what;
    }
}
