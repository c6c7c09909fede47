// The setting fields driven by real key events: what the user types is what is stored, shown and
// rendered; values out of range are clamped and shown; stored values are never rewritten at launch.
#include "SettingFieldsFixture.h"

#include "app/SettingValues.h"

#include <QSettings>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class SettingFieldsTest : public SettingFieldsFixture
{
};

} // namespace

TEST_F(SettingFieldsTest, TheTypedTiltIsTheRenderedTilt)
{
    launch();
    for (const char *typed : { "33.33", "12.345678", "99.99", "0.05" }) {
        type("imagePerspective", QString::fromLatin1(typed));
        const float value = QString::fromLatin1(typed).toFloat();
        EXPECT_EQ(controller().settings().floatValue("imagePerspective"), value) << typed;
        EXPECT_EQ(field("imagePerspective")->text(), formattedSettingValue(value)) << typed;
        EXPECT_EQ(slider("imagePerspective")->value(), sliderPosition(value)) << typed;
        EXPECT_EQ(controller().environment().tiltSliderValue(), double(value)) << typed;

        FixedEnvironment env = FixedEnvironment::defaults();
        env.setTiltSlider(double(value));
        EXPECT_TRUE(samePixels(viewer().image(), fittedPreview(env))) << typed;
    }
    // The tilt the slider alone could hold (tenths) draws other pixels: the check above can fail.
    FixedEnvironment tenths = FixedEnvironment::defaults();
    tenths.setTiltSlider(0.1);
    EXPECT_FALSE(samePixels(viewer().image(), fittedPreview(tenths)));

    // Moving the slider afterwards gives the slider's value again.
    slider("imagePerspective")->setValue(sliderPosition(40));
    EXPECT_EQ(controller().environment().tiltSliderValue(), 40.0);
    EXPECT_EQ(field("imagePerspective")->text(), QStringLiteral("40.000000"));
}

TEST_F(SettingFieldsTest, TypedValuesOutsideTheRangeAreClampedAndShown)
{
    struct Case
    {
        const char *key;
        const char *typed;
        float taken;
        // A new preview: not when the value taken is the one stored; at height 0, which makes no
        // composite, the viewer shows none instead of the earlier one.
        bool rebuilds;
    };
    const Case cases[] = {
        { "perspectiveHeight", "300", 200, true },
        { "perspectiveHeight", "-5", 0, true },
        { "alpha", "256", 255, true },
        { "gradient", "50.0001", 50, true },
        { "imagePerspective", "150", 100, true },
        { "offset", "-0.5", 0, false },
        { "perspectiveWidth", "100", 100, true },
        { "start", "+7.5", 7.5f, true },
    };
    launch();
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        controller().reset();
        const qint64 before = shownKey();
        type(key, QString::fromLatin1(c.typed));
        EXPECT_EQ(field(key)->text(), formattedSettingValue(c.taken)) << c.key << " " << c.typed;
        EXPECT_EQ(slider(key)->value(), sliderPosition(c.taken)) << c.key << " " << c.typed;
        EXPECT_EQ(controller().settings().floatValue(key), c.taken) << c.key << " " << c.typed;
        EXPECT_EQ(shownKey() != before, c.rebuilds) << c.key << " " << c.typed;
    }
}

TEST_F(SettingFieldsTest, UnfinishedTextShowsTheValueAgain)
{
    launch();
    type("gradient", "12");
    for (const char *typed : { "", "-", "+", "." }) {
        const qint64 before = shownKey();
        type("gradient", QString::fromLatin1(typed));
        EXPECT_EQ(field("gradient")->text(), QStringLiteral("12.000000")) << typed;
        EXPECT_EQ(controller().settings().floatValue("gradient"), 12.0f) << typed;
        EXPECT_EQ(shownKey(), before) << typed;
    }
    // Letters never get into the field.
    type("gradient", "x9");
    EXPECT_EQ(field("gradient")->text(), QStringLiteral("9.000000"));
    // Leaving the field with unfinished text shows the value too.
    QLineEdit *f = field("gradient");
    QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f, Qt::Key_Delete);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(f, &out);
    EXPECT_EQ(f->text(), QStringLiteral("9.000000"));
}

TEST_F(SettingFieldsTest, FiniteStoredValuesOutsideTheRangeAreUsedAndNeverRewritten)
{
    storeRaw("perspectiveHeight", "300");
    storeRaw("imagePerspective", "150");
    storeRaw("alpha", "-20");
    storeRaw("gradient", "nan");
    launch();

    const QSettings disk(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(disk.value("perspectiveHeight").toString(), QStringLiteral("300"));
    EXPECT_EQ(disk.value("imagePerspective").toString(), QStringLiteral("150"));
    EXPECT_EQ(disk.value("alpha").toString(), QStringLiteral("-20"));
    // Unreadable counts as missing: the default is registered.
    EXPECT_EQ(controller().settings().floatValue("gradient"), 7.0f);

    // Sliders show the value clamped, fields the exact value.
    EXPECT_EQ(slider("perspectiveHeight")->value(), sliderPosition(200));
    EXPECT_EQ(field("perspectiveHeight")->text(), QStringLiteral("300.000000"));
    EXPECT_EQ(slider("imagePerspective")->value(), sliderPosition(100));
    EXPECT_EQ(field("imagePerspective")->text(), QStringLiteral("150.000000"));
    EXPECT_EQ(slider("alpha")->value(), sliderPosition(0));
    EXPECT_EQ(field("alpha")->text(), QStringLiteral("-20.000000"));

    // The compositor uses them as stored, the tilt included (its period is 100).
    EXPECT_EQ(controller().environment().storedFloat("perspectiveHeight"), 300.0f);
    EXPECT_EQ(controller().environment().tiltSliderValue(), 150.0);
    FixedEnvironment env = FixedEnvironment::defaults();
    env.setFloat("perspectiveHeight", 300);
    env.setFloat("alpha", -20);
    env.setTiltSlider(150);
    controller().sliderChanged();
    EXPECT_TRUE(samePixels(viewer().image(), fittedPreview(env)));

    // A rebuild or closing writes nothing over them either.
    close();
    const QSettings after(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(after.value("perspectiveHeight").toString(), QStringLiteral("300"));
    EXPECT_EQ(after.value("imagePerspective").toString(), QStringLiteral("150"));
}
