// The setting fields driven by real key events: what the user types is what is stored, shown and
// rendered; values out of range, typed or stored, are clamped and shown; stored values are never
// rewritten at launch, and those that cannot be read are named.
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
    // Letters are no number: they are not dropped to leave the digits, the value comes back.
    type("gradient", "x9");
    EXPECT_EQ(field("gradient")->text(), QStringLiteral("12.000000"));
    EXPECT_EQ(controller().settings().floatValue("gradient"), 12.0f);
    // Leaving the field with unfinished text shows the value too.
    type("gradient", "9");
    QLineEdit *f = field("gradient");
    QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f, Qt::Key_Delete);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(f, &out);
    EXPECT_EQ(f->text(), QStringLiteral("9.000000"));
}

TEST_F(SettingFieldsTest, TheLocalesDecimalSeparatorIsTakenAndWhatIsNoNumberGivesTheValueBack)
{
    struct Case
    {
        QLocale::Language locale;
        const char *typed;
        // What the field shows and the store holds afterwards; a number that is not taken leaves the value
        // typed before, 40.
        const char *shown;
        float stored;
    };
    const Case cases[] = {
        { QLocale::German, "12,5", "12.500000", 12.5f },
        { QLocale::German, "12.5", "12.500000", 12.5f }, // the point the field itself shows
        { QLocale::German, " ,25 ", "0.250000", 0.25f },
        { QLocale::German, "-0,5", "0.000000", 0 }, // a number, clamped
        { QLocale::German, "1.000,5", "40.000000", 40 }, // no group separators
        { QLocale::German, "12,5,1", "40.000000", 40 },
        { QLocale::German, "abc", "40.000000", 40 },
        { QLocale::German, "1e", "40.000000", 40 },
        { QLocale::German, "1e2", "40.000000", 40 },
        { QLocale::German, "--", "40.000000", 40 },
        { QLocale::C, "12.5", "12.500000", 12.5f },
        { QLocale::C, "12,5", "40.000000", 40 }, // never 125
        { QLocale::C, "1,000", "40.000000", 40 },
        { QLocale::C, "abc", "40.000000", 40 },
        { QLocale::C, "1e", "40.000000", 40 },
        { QLocale::C, "--", "40.000000", 40 },
        { QLocale::C, "7a", "40.000000", 40 },
    };
    const QLocale before;
    for (const Case &c : cases) {
        QLocale::setDefault(QLocale(c.locale));
        QFile::remove(settingsPath());
        launch();
        type("alpha", "40");
        ASSERT_EQ(controller().settings().floatValue("alpha"), 40.0f);
        type("alpha", QString::fromLatin1(c.typed));
        const std::string name = QLocale(c.locale).name().toStdString() + " \"" + c.typed + "\"";
        EXPECT_EQ(field("alpha")->text(), QLatin1String(c.shown)) << name;
        EXPECT_EQ(controller().settings().floatValue("alpha"), c.stored) << name;
        EXPECT_EQ(slider("alpha")->value(), std::lround(c.stored * 10)) << name;
        FixedEnvironment env = FixedEnvironment::defaults();
        env.setFloat("alpha", c.stored);
        EXPECT_TRUE(samePixels(viewer().image(), fittedPreview(env))) << name;
        close();
    }
    QLocale::setDefault(before);
}

TEST_F(SettingFieldsTest, StoredValuesOutsideTheRangeAreUsedClampedAndNeverRewritten)
{
    // As a hand or another version may leave it.
    const QByteArray stored = "[General]\n"
                              "alpha=999\n"
                              "offset=150\n"
                              "perspectiveHeight=300\n"
                              "imagePerspective=150\n"
                              "start=-20\n"
                              "perspectiveWidth=1e30\n"
                              "gradient=7\n";
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(stored), stored.size());
    }
    const auto bytesOnDisk = [this] {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    launch();
    EXPECT_EQ(bytesOnDisk(), stored);
    EXPECT_TRUE(takeAlerts().isEmpty());

    // Each at the end of its control's range, in the slider and the field alike.
    struct Case
    {
        const char *key;
        int position; // tenths
        const char *text;
    };
    const Case cases[] = {
        { "alpha", 2550, "255.000000" },
        { "offset", 1000, "100.000000" },
        { "perspectiveHeight", 2000, "200.000000" },
        { "imagePerspective", 1000, "100.000000" },
        { "start", 0, "0.000000" },
        { "perspectiveWidth", 1000, "100.000000" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(slider(c.key)->value(), c.position) << c.key;
        EXPECT_EQ(field(c.key)->text(), QLatin1String(c.text)) << c.key;
    }

    // The preview is made at the values shown. (Rebuilt: the launch's first one is made for the viewer
    // size before the window settles.)
    controller().sliderChanged();
    FixedEnvironment env = FixedEnvironment::defaults();
    env.setFloat("alpha", 255);
    env.setFloat("offset", 100);
    env.setFloat("perspectiveHeight", 200);
    env.setFloat("start", 0);
    env.setFloat("perspectiveWidth", 100);
    env.setTiltSlider(100);
    EXPECT_TRUE(samePixels(viewer().image(), fittedPreview(env)));
    // The values as stored would have drawn others: the check above can fail.
    FixedEnvironment asStored = env;
    asStored.setFloat("alpha", 999);
    asStored.setFloat("offset", 150);
    EXPECT_FALSE(samePixels(viewer().image(), fittedPreview(asStored)));

    // Moving the Opacity slider one step from its end takes the value from there.
    slider("alpha")->setFocus();
    QTest::keyClick(slider("alpha"), Qt::Key_Left);
    EXPECT_EQ(field("alpha")->text(), QStringLiteral("254.000000"));
    EXPECT_EQ(controller().settings().floatValue("alpha"), 254.0f);

    // Closing writes that change and nothing over the others.
    close();
    const QSettings after(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(after.value("alpha").toString(), QStringLiteral("254"));
    EXPECT_EQ(after.value("offset").toString(), QStringLiteral("150"));
    EXPECT_EQ(after.value("perspectiveHeight").toString(), QStringLiteral("300"));
    EXPECT_EQ(after.value("imagePerspective").toString(), QStringLiteral("150"));
    EXPECT_EQ(after.value("start").toString(), QStringLiteral("-20"));
}

TEST_F(SettingFieldsTest, UnreadableStoredValuesAreNamedOnceAtLaunch)
{
    struct Case
    {
        const char *name;
        QByteArray stored;
        QStringList alerts; // the text, then the informative text of the one alert; none: no alert
    };
    const Case cases[] = {
        { "one",
          "[General]\nalpha=abc\n",
          { "The stored Opacity \u201Cabc\u201D could not be read; the default is used.", "" } },
        { "several",
          "[General]\ngradient=nan\nalpha=abc\nperspectiveHeight=1e999\napplyBackgroundColor=maybe\n",
          { "Some stored settings could not be read; their defaults are used.",
            "The stored Height \u201C1e999\u201D could not be read; the default is used.\n"
            "The stored Fade \u201Cnan\u201D could not be read; the default is used.\n"
            "The stored Opacity \u201Cabc\u201D could not be read; the default is used.\n"
            "The stored Background colour \u201Cmaybe\u201D could not be read; the default is used." } },
        { "readable", "[General]\nalpha=12\noffset=150\n", {} },
    };
    for (const Case &c : cases) {
        {
            QFile file(settingsPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.stored);
        }
        launch();
        QStringList shown;
        for (const Shown &alert : takeAlerts())
            shown << alert.text << alert.informative;
        EXPECT_EQ(shown, c.alerts) << c.name;
        // The defaults are shown and used.
        if (c.name == std::string("several")) {
            EXPECT_EQ(field("alpha")->text(), QStringLiteral("200.000000"));
            EXPECT_EQ(field("gradient")->text(), QStringLiteral("7.000000"));
            EXPECT_EQ(field("perspectiveHeight")->text(), QStringLiteral("100.000000"));
            EXPECT_FALSE(controller().applyBackgroundColorButton->isChecked());
            controller().sliderChanged();
            EXPECT_TRUE(samePixels(viewer().image(), fittedPreview(FixedEnvironment::defaults())));
        }
        // They were named once: the defaults now stand in their place.
        close();
        launch();
        EXPECT_TRUE(takeAlerts().isEmpty()) << c.name;
        close();
    }

    // A damaged file's alert names them too: one alert at launch.
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\nalpha=abc\n\x01 garbage\n");
    }
    launch();
    const QList<Shown> alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, QStringLiteral("Some settings could not be read."));
    EXPECT_TRUE(alerts[0].informative.contains("is damaged")) << alerts[0].informative.toStdString();
    EXPECT_TRUE(alerts[0].informative.endsWith(
        "\n\nThe stored Opacity \u201Cabc\u201D could not be read; the default is used."))
        << alerts[0].informative.toStdString();
}
