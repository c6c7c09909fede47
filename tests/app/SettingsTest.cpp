/*
 * Launches the window against a settings file and checks that the store, the controls and the
 * compositor's environment agree on each value. Tests either write raw text before the launch, to
 * see how it is taken up, or change the running controller's store and controls and read the
 * result back. A value can differ by place: the store keeps an out-of-range number as written,
 * while the controls and the environment give it clamped. Expected values come largely from the
 * reflectionSettings table, so a changed default also needs the literals here changed.
 */
#include "LaunchFixture.h"

#include "app/LinkAddresses.h"
#include "app/SettingValues.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class SettingsTest : public LaunchFixture
{
};

// Filters the table down to the registered float settings, the keys a first launch is expected to
// write. The background switch is left out, so tests that expect it add it themselves.
QStringList registeredKeys()
{
    QStringList keys;
    for (const ReflectionSetting &s : reflectionSettings)
        if (s.type == SettingType::Float && s.registered)
            keys << settingKey(s);
    return keys;
}

} // namespace

TEST_F(SettingsTest, FirstLaunchStoresTheSevenDefaultsAndNotTheSwitch)
{
    launch(false);
    const SettingsStore store(settingsPath()); // what is on disk
    QStringList keys = store.keys();
    // Both lists are sorted because only the set of keys matters, not the order in which the store
    // returns them.
    keys.sort();
    QStringList expected = registeredKeys();
    expected.sort();
    EXPECT_EQ(keys, expected);
    for (const ReflectionSetting &s : reflectionSettings) {
        if (s.registered) {
            EXPECT_EQ(store.floatValue(settingKey(s)), s.defaultValue) << s.key;
        }
    }
    EXPECT_FALSE(store.contains(QStringLiteral("applyBackgroundColor")));
}

TEST_F(SettingsTest, StoredValuesAreKeptAndShownClampedNonsenseGivesTheDefault)
{
    struct Case
    {
        const char *key;
        const char *raw;
        float kept; // what the store holds after the launch
        float shown; // what the slider and the text field show: kept, clamped to the range
    };
    // Finite numbers stay in the store even out of range: 1e30 is kept and shown as 200, 255.04 is
    // kept and shown as 255. Text that gives no finite number, including "nan", "inf" and the
    // empty string, is replaced by the default, 100 for the height and 200 for alpha.
    const Case cases[] = {
        { "perspectiveWidth", "12.5", 12.5f, 12.5f }, { "perspectiveHeight", "0", 0, 0 },
        { "perspectiveHeight", "200", 200, 200 },     { "perspectiveHeight", "abc", 100, 100 },
        { "perspectiveHeight", "nan", 100, 100 },     { "perspectiveHeight", "1e30", 1e30f, 200 },
        { "perspectiveHeight", "-3", -3, 0 },         { "alpha", "", 200, 200 },
        { "perspectiveHeight", "inf", 100, 100 },     { "alpha", "255.04", 255.04f, 255 },
    };
    for (const Case &c : cases) {
        // Each case starts without a file, so nothing stored by the previous one can affect it.
        QFile::remove(settingsPath());
        const QString key = QString::fromLatin1(c.key);
        storeRaw(key, QString::fromLatin1(c.raw));
        launch(false);
        EXPECT_EQ(controller().settings().floatValue(key), c.kept) << c.key << " " << c.raw;
        const auto controls = controller().settingControls();
        const auto it = std::find_if(controls.begin(), controls.end(),
                                     [&](const auto &s) { return s.setting->key == c.key; });
        ASSERT_NE(it, controls.end());
        // Sliders count in tenths: 12.5 is position 125, while the field shows it as "12.500000".
        EXPECT_EQ(it->slider->value(), std::lround(c.shown * 10)) << c.raw;
        EXPECT_EQ(it->textField->text(), QString::asprintf("%f", double(c.shown))) << c.raw;
        close();
    }
}

TEST_F(SettingsTest, StoredSwitchIsShown)
{
    storeRaw(QStringLiteral("applyBackgroundColor"), QStringLiteral("true"));
    launch(false);
    EXPECT_TRUE(controller().applyBackgroundColorButton->isChecked());
}

TEST_F(SettingsTest, ResetRestoresControlsAndStoreAndRebuilds)
{
    launch();
    // Three steps above the minimum is 0.3 for a range starting at 0, which is no setting's
    // default, so reset has to move each slider.
    for (const auto &c : controller().settingControls())
        c.slider->setValue(c.slider->minimum() + 3);
    controller().applyBackgroundColorButton->setChecked(true);
    // A key outside the table, which must be gone from the key list after the reset.
    controller().settings().setString(QStringLiteral("someOtherKey"), QStringLiteral("x"));
    const qint64 before = shownKey();

    controller().reset();

    // In the order of settingControls(); the size check below keeps the shared index valid for
    // both.
    const char *texts[]
        = { "0.000000", "100.000000", "0.000000", "0.000000", "7.000000", "200.000000", "50.000000" };
    const auto controls = controller().settingControls();
    ASSERT_EQ(controls.size(), std::size(texts));
    for (size_t i = 0; i < controls.size(); ++i) {
        const ReflectionSetting &s = *controls[i].setting;
        EXPECT_EQ(controls[i].slider->value(), sliderPosition(s.defaultValue)) << s.key;
        EXPECT_EQ(controls[i].textField->text(), QLatin1String(texts[i])) << s.key;
    }
    EXPECT_FALSE(controller().applyBackgroundColorButton->isChecked());

    // Opened without closing the window first, so reset must already have written its values.
    const SettingsStore store(settingsPath());
    QStringList keys = store.keys();
    keys.sort();
    // Unlike a first launch, reset stores the switch explicitly, as false.
    QStringList expected = registeredKeys() << QStringLiteral("applyBackgroundColor");
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(store.boolValue(QStringLiteral("applyBackgroundColor")), false);
    for (const ReflectionSetting &s : reflectionSettings) {
        if (s.registered) {
            EXPECT_EQ(store.floatValue(settingKey(s)), s.defaultValue) << s.key;
        }
    }
    EXPECT_NE(shownKey(), before);
}

TEST_F(SettingsTest, TheCompositorSeesStoredValuesClampedAndUnreadableOnesAsMissing)
{
    launch(false);
    SettingsStore &store = controller().settings();
    // Taken once, before the changes, so each case also checks that the environment follows the
    // store without a relaunch.
    const ReflectionEnvironment &env = controller().environment();
    struct Case
    {
        const char *raw; // null: the key is removed
        std::optional<float> seen;
    };
    const Case cases[] = { { "60", 60.0f },         { "abc", std::nullopt }, { "1e6", 200.0f },
                           { "nan", std::nullopt }, { "-2", 0.0f },          { nullptr, std::nullopt } };
    for (const Case &c : cases) {
        if (c.raw)
            store.setString(QStringLiteral("perspectiveHeight"), QString::fromLatin1(c.raw));
        else
            store.remove(QStringLiteral("perspectiveHeight"));
        EXPECT_EQ(env.storedFloat("perspectiveHeight"), c.seen) << (c.raw ? c.raw : "absent");
    }
    // The tilt is read after moving its slider, with nothing written to the store by the test: 35
    // is position 350 and comes back as 35.0.
    ui.window->ui.imagePerspectiveSlider->setValue(sliderPosition(35));
    EXPECT_EQ(env.tiltSliderValue(), 35.0);
}

TEST_F(SettingsTest, LinkAddressesAreSettingsWithDefaults)
{
    launch(false);
    SettingsStore &store = controller().settings();
    const QString key = QString::fromLatin1(websiteLink.key.data(), qsizetype(websiteLink.key.size()));
    const QUrl fallback(QString::fromLatin1(websiteLink.defaultAddress.data()));
    EXPECT_EQ(linkAddress(store, websiteLink), fallback);
    store.setString(key, QStringLiteral("https://example.org/lustrava"));
    EXPECT_EQ(linkAddress(store, websiteLink), QUrl(QStringLiteral("https://example.org/lustrava")));
    // Text that makes no usable address counts like a missing key and gives the default link.
    store.setString(key, QStringLiteral("not an address"));
    EXPECT_EQ(linkAddress(store, websiteLink), fallback);
}
