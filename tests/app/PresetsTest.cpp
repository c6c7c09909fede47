// Presets through the real window: choosing one moves the sliders and fields and brings its picture;
// the user's own are saved, renamed, deleted, exported and imported from the panel's menu and
// dialogs; damaged ones are refused and change nothing else; Reset keeps them.
#include "SettingFieldsFixture.h"

#include "app/PresetPanel.h"
#include "app/SettingValues.h"
#include "render/PresetFile.h"
#include "render/Presets.h"
#include "render/ReflectionEnvironment.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class PresetsTest : public SettingFieldsFixture
{
protected:
    PresetPanel &panel() { return *controller().presetPanel(); }
    QListWidget &list() { return *panel().list(); }

    QStringList shownNames()
    {
        QStringList names;
        for (int row = 0; row < list().count(); ++row)
            names << list().item(row)->text();
        return names;
    }

    QListWidgetItem *item(const QString &name)
    {
        const QList<QListWidgetItem *> found = list().findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }

    // A click on the preset's button, as the user gives it.
    void clickPreset(const QString &name)
    {
        QListWidgetItem *it = item(name);
        ASSERT_NE(it, nullptr) << name.toStdString();
        list().scrollToItem(it);
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().visualItemRect(it).center());
    }

    QAction *action(const char *name) { return panel().findChild<QAction *>(QLatin1String(name)); }

    // The presets' menu opened with a click on its button, and the item chosen with the arrow keys and
    // Return, as the user does it.
    void choose(const char *name)
    {
        QAction *wanted = action(name);
        ASSERT_NE(wanted, nullptr) << name;
        ASSERT_TRUE(wanted->isEnabled()) << name;
        auto *button = ui.window->findChild<QToolButton *>(QStringLiteral("presetMenuButton"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        auto *menu = panel().findChild<QMenu *>(QStringLiteral("presetMenu"));
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->isVisible()) << name;
        EXPECT_TRUE(menu->actions().contains(wanted)) << name;
        for (qsizetype step = 0; step < menu->actions().size() && menu->activeAction() != wanted; ++step)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), wanted) << name;
        QTest::keyClick(menu, Qt::Key_Return);
        EXPECT_FALSE(menu->isVisible()) << name;
        QApplication::processEvents();
    }

    // Types into the name dialog the last click opened and presses Return.
    void answerName(const QString &name)
    {
        auto *dialog = ui.window->findChild<QInputDialog *>(QStringLiteral("presetNameDialog"));
        ASSERT_NE(dialog, nullptr);
        auto *field = dialog->findChild<QLineEdit *>();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Types the path into the file dialog the last click opened and presses Return.
    void answerFile(const QString &path)
    {
        auto *dialog = ui.window->findChild<QFileDialog *>(QStringLiteral("presetFileDialog"));
        ASSERT_NE(dialog, nullptr);
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, path);
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void saveCurrentAs(const QString &name)
    {
        choose("savePresetAction");
        answerName(name);
    }

    // What the window's controls show of every numeric setting.
    void expectShown(const std::map<std::string, float> &values, const std::string &context)
    {
        for (const ReflectionSetting &s : reflectionSettings) {
            if (s.type != SettingType::Float)
                continue;
            const float v = values.at(std::string(s.key));
            EXPECT_EQ(slider(settingKey(s))->value(), std::lround(double(v) * 10)) << context << " " << s.key;
            EXPECT_EQ(field(settingKey(s))->text(), QString::asprintf("%f", double(v)))
                << context << " " << s.key;
        }
    }

    // The user's presets in the file on disk, every key below the group.
    QMap<QString, QString> storedPresets()
    {
        const SettingsStore store(settingsPath());
        QMap<QString, QString> keys;
        for (const QString &key : store.keys())
            if (key.startsWith(QLatin1String("presets/")))
                keys[key] = QString::fromUtf8(store.writtenValue(key).value_or(QByteArray()));
        return keys;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Every numeric setting's value under a built-in look, read from the tables: the look's own, else the
// setting's default.
std::map<std::string, float> lookValues(const BuiltInPreset &look)
{
    std::map<std::string, float> values;
    for (const ReflectionSetting &s : reflectionSettings)
        if (s.type == SettingType::Float)
            values[std::string(s.key)] = s.defaultValue;
    for (const PresetValue &v : look.values)
        values[std::string(v.key)] = v.value;
    return values;
}

int visiblePixels(const QImage &image)
{
    int visible = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            visible += qAlpha(image.pixel(x, y)) > 0;
    return visible;
}

FixedEnvironment environmentOf(const std::map<std::string, float> &values)
{
    FixedEnvironment env = FixedEnvironment::defaults();
    for (const auto &[key, value] : values)
        env.setFloat(key, value);
    env.setTiltSlider(double(values.at("imagePerspective")));
    return env;
}

} // namespace

TEST_F(PresetsTest, TheBuiltInLooksAreOfferedAboveTheSlidersWithTheirOwnThumbnails)
{
    launch();
    ASSERT_GE(builtInPresets.size(), 6u);
    QStringList expected;
    for (const BuiltInPreset &look : builtInPresets)
        expected << QString::fromUtf8(look.name.data(), qsizetype(look.name.size()));
    EXPECT_EQ(shownNames(), expected);
    // Above the sliders in the side panel.
    const QWidget *group = ui.window->findChild<QWidget *>(QStringLiteral("reflectionGroup"));
    EXPECT_LT(panel().mapTo(ui.window.get(), QPoint()).y(), group->mapTo(ui.window.get(), QPoint()).y());

    // Each look shows the picture differently, and none is empty.
    std::vector<QImage> thumbnails;
    for (int row = 0; row < list().count(); ++row) {
        const QImage thumbnail = list().item(row)->icon().pixmap(PresetPanel::thumbnailSide).toImage();
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_GT(visiblePixels(thumbnail), thumbnail.width() * thumbnail.height() / 4) << row;
        for (const QImage &earlier : thumbnails)
            EXPECT_NE(earlier, thumbnail) << row;
        thumbnails.push_back(thumbnail);
    }

    // They are made for a picture, not for each change of a setting or of the window.
    auto iconKeys = [this] {
        QList<qint64> keys;
        for (int row = 0; row < list().count(); ++row)
            keys << list().item(row)->icon().cacheKey();
        return keys;
    };
    const QList<qint64> made = iconKeys();
    type(QStringLiteral("alpha"), QStringLiteral("31"));
    clickPreset(QStringLiteral("Subtle"));
    ui.window->resize(ui.window->size() + QSize(40, 30));
    QApplication::processEvents();
    controller().loadImage();
    EXPECT_EQ(iconKeys(), made);

    // Another picture gives other thumbnails.
    QImage red(300, 200, QImage::Format_RGB32);
    red.fill(QColor(200, 30, 30));
    const QString photo = m_dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(photo));
    ASSERT_TRUE(controller().openFile(photo));
    for (int row = 0; row < list().count(); ++row) {
        const QImage thumbnail = list().item(row)->icon().pixmap(PresetPanel::thumbnailSide).toImage();
        EXPECT_NE(thumbnail, thumbnails[size_t(row)]) << row;
        // Red where the picture is, in the middle of the square (the composite is centred in it).
        const QRgb middle = thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 4);
        EXPECT_GT(qRed(middle), 150) << row;
        EXPECT_LT(qGreen(middle), 80) << row;
    }
}

// The looks stay in one row of the panel's own height however many there are; what does not fit is
// scrolled to with the wheel, the arrow keys or the bar, and each look's tooltip names it.
TEST_F(PresetsTest, TheLooksAreOneRowThatScrollsSideways)
{
    launch();
    const int height = panel().height();
    for (const char *name : { "One", "Two", "Three", "Four", "Five" })
        saveCurrentAs(QString::fromUtf8(name));
    QApplication::processEvents();
    EXPECT_EQ(panel().height(), height);
    ASSERT_GE(list().count(), 11);
    const QRect shown = list().viewport()->rect();
    const int top = list().visualItemRect(list().item(0)).top();
    for (int row = 0; row < list().count(); ++row) {
        QListWidgetItem *it = list().item(row);
        EXPECT_EQ(list().visualItemRect(it).top(), top) << row;
        EXPECT_TRUE(it->toolTip().startsWith(it->text() + QLatin1Char(':'))) << it->toolTip().toStdString();
    }
    QListWidgetItem *last = list().item(list().count() - 1);
    ASSERT_FALSE(shown.contains(list().visualItemRect(last))) << "the row fits; nothing to scroll";

    // The wheel, turned as for scrolling down, goes along the row.
    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_Home);
    QScrollBar *bar = list().horizontalScrollBar();
    const int start = bar->value();
    const QPointF at = shown.center();
    QWheelEvent wheel(at, list().viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list().viewport(), &wheel);
    EXPECT_GT(bar->value(), start);
    QWheelEvent back(at, list().viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list().viewport(), &back);
    EXPECT_EQ(bar->value(), start);

    // The arrows bring the next look into view; the last one can be clicked once there.
    for (int row = 1; row < list().count(); ++row) {
        QTest::keyClick(&list(), Qt::Key_Right);
        EXPECT_EQ(list().currentRow(), row);
        // Its thumbnail whole.
        const QRect cell = list().visualItemRect(list().currentItem());
        const int left = cell.center().x() - PresetPanel::thumbnailSide / 2;
        EXPECT_GE(left, shown.left()) << row;
        EXPECT_LE(left + PresetPanel::thumbnailSide - 1, shown.right()) << row;
    }
    type(QStringLiteral("offset"), QStringLiteral("17"));
    clickPreset(last->text());
    EXPECT_EQ(field(QStringLiteral("offset"))->text(), QStringLiteral("0.000000"));
}

TEST_F(PresetsTest, ChoosingALookMovesTheControlsAndShowsItsComposite)
{
    launch();
    for (const BuiltInPreset &look : builtInPresets) {
        const QString name = QString::fromUtf8(look.name.data(), qsizetype(look.name.size()));
        // From somewhere else each time: a value typed first that every look replaces.
        type(QStringLiteral("perspectiveWidth"), QStringLiteral("77"));
        clickPreset(name);
        const std::map<std::string, float> values = lookValues(look);
        expectShown(values, name.toStdString());
        EXPECT_TRUE(samePixels(viewer().image(), fittedPreview(environmentOf(values)))) << name.toStdString();
        // Stored, so that the next launch starts from the look.
        for (const auto &[key, value] : values)
            EXPECT_EQ(controller().settings().floatValue(QString::fromStdString(key)), value) << key;
    }
    // Return on the chosen button applies it too.
    type(QStringLiteral("alpha"), QStringLiteral("3"));
    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_Return);
    expectShown(lookValues(builtInPresets.back()), "Return");
}

// A look is one step of Edit ▸ Undo, named by the look: Ctrl+Z puts back the very preview and the
// stored values from before it, Ctrl+Shift+Z the look again.
TEST_F(PresetsTest, ALookIsOneUndoStepNamedByIt)
{
    launch();
    type(QStringLiteral("perspectiveWidth"), QStringLiteral("12"));
    const Bitmap before = viewer().image();
    const std::optional<float> spreadBefore
        = controller().settings().floatValue(QStringLiteral("perspectiveWidth"));
    std::map<std::string, float> shownBefore;
    for (const ReflectionSetting &setting : reflectionSettings)
        if (setting.type == SettingType::Float)
            shownBefore[std::string(setting.key)] = shownFloat(controller().settings(), setting);
    const BuiltInPreset &look = builtInPresets.back();
    const QString name = QString::fromUtf8(look.name.data(), qsizetype(look.name.size()));
    clickPreset(name);
    const Bitmap applied = viewer().image();
    ASSERT_FALSE(samePixels(applied, before));
    QAction *undo = ui.window->findChild<QAction *>(QStringLiteral("actionUndo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text().remove(QLatin1Char('&')), QStringLiteral("Undo ") + name);

    QTest::keyClick(ui.window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(samePixels(viewer().image(), before));
    EXPECT_EQ(controller().settings().floatValue(QStringLiteral("perspectiveWidth")), spreadBefore);
    expectShown(shownBefore, "undone");
    QTest::keyClick(ui.window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(samePixels(viewer().image(), applied));
    expectShown(lookValues(look), "redone");
}

TEST_F(PresetsTest, SaveCurrentAsKeepsTheValuesUnderTheTypedNameAndResetKeepsIt)
{
    launch();
    type(QStringLiteral("perspectiveHeight"), QStringLiteral("42.5"));
    type(QStringLiteral("alpha"), QStringLiteral("99"));
    saveCurrentAs(QStringLiteral("My shelf"));
    ASSERT_TRUE(item(QStringLiteral("My shelf")));
    EXPECT_TRUE(takeAlerts().isEmpty());
    // Written at once.
    const QMap<QString, QString> stored = storedPresets();
    EXPECT_EQ(stored.value(QStringLiteral("presets/1/name")), QStringLiteral("My shelf"));
    EXPECT_EQ(stored.value(QStringLiteral("presets/1/perspectiveHeight")), QStringLiteral("42.5"));
    EXPECT_EQ(stored.value(QStringLiteral("presets/1/alpha")), QStringLiteral("99"));

    // Reset gives the defaults and keeps the preset, in the window and in the file.
    QTest::mouseClick(ui.window->ui.resetButton, Qt::LeftButton);
    EXPECT_EQ(field(QStringLiteral("alpha"))->text(), QStringLiteral("200.000000"));
    EXPECT_TRUE(item(QStringLiteral("My shelf")));
    EXPECT_EQ(storedPresets(), stored);

    // The preset brings its values back, after a launch too.
    close();
    launch();
    clickPreset(QStringLiteral("My shelf"));
    std::map<std::string, float> values = lookValues(builtInPresets.front());
    values["perspectiveHeight"] = 42.5f;
    values["alpha"] = 99;
    expectShown(values, "My shelf");
    EXPECT_TRUE(samePixels(viewer().image(), fittedPreview(environmentOf(values))));

    // A name in use, built in or the user's (whatever its case), and an empty one are refused.
    for (const char *taken : { "my SHELF", "Subtle", "  " }) {
        saveCurrentAs(QString::fromUtf8(taken));
        const auto alerts = takeAlerts();
        ASSERT_EQ(alerts.size(), 1) << taken;
        EXPECT_EQ(storedPresets(), stored) << taken;
    }
    EXPECT_EQ(shownNames().count(QStringLiteral("My shelf")), 1);
}

TEST_F(PresetsTest, RenameAndDeleteChangeOnlyTheChosenPreset)
{
    launch();
    type(QStringLiteral("offset"), QStringLiteral("5"));
    saveCurrentAs(QStringLiteral("First"));
    type(QStringLiteral("offset"), QStringLiteral("9"));
    saveCurrentAs(QStringLiteral("Second"));

    // A built-in one cannot be renamed or deleted.
    clickPreset(QStringLiteral("Subtle"));
    EXPECT_FALSE(action("renamePresetAction")->isEnabled());
    EXPECT_FALSE(action("deletePresetAction")->isEnabled());

    clickPreset(QStringLiteral("First"));
    choose("renamePresetAction");
    answerName(QStringLiteral("Renamed"));
    EXPECT_FALSE(item(QStringLiteral("First")));
    ASSERT_TRUE(item(QStringLiteral("Renamed")));
    QMap<QString, QString> stored = storedPresets();
    EXPECT_EQ(stored.value(QStringLiteral("presets/1/name")), QStringLiteral("Renamed"));
    EXPECT_EQ(stored.value(QStringLiteral("presets/2/name")), QStringLiteral("Second"));

    // Renaming to another preset's name is refused.
    choose("renamePresetAction");
    answerName(QStringLiteral("Deep mirror"));
    EXPECT_EQ(takeAlerts().size(), 1);
    EXPECT_EQ(storedPresets(), stored);

    // Delete asks first; Cancel keeps it.
    choose("deletePresetAction");
    auto *question = ui.window->findChild<QMessageBox *>(QStringLiteral("deletePresetQuestion"));
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->button(QMessageBox::Cancel), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(item(QStringLiteral("Renamed")));
    choose("deletePresetAction");
    question = ui.window->findChild<QMessageBox *>(QStringLiteral("deletePresetQuestion"));
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("confirmDeletePresetButton")),
                      Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(item(QStringLiteral("Renamed")));
    stored = storedPresets();
    EXPECT_FALSE(stored.contains(QStringLiteral("presets/1/name")));
    EXPECT_EQ(stored.value(QStringLiteral("presets/2/name")), QStringLiteral("Second"));
    EXPECT_EQ(stored.value(QStringLiteral("presets/2/offset")), QStringLiteral("9"));
}

TEST_F(PresetsTest, ExportThenImportKeepsTheValuesAndKeysOfALaterVersion)
{
    launch();
    // A file from a friend's newer copy: a key and a section this version does not know.
    const QString given
        = writeFile(QStringLiteral("Friend.lustrava-preset"),
                    "[General]\nformat=lustrava-preset\nversion=1\nname=Friend's look\n"
                    "alpha=123\ngradient=3.25\nglowColour=\"#ffcc00\"\n\n[Later]\nwarmth=7\n");
    choose("importPresetAction");
    answerFile(given);
    EXPECT_TRUE(takeAlerts().isEmpty());
    ASSERT_TRUE(item(QStringLiteral("Friend's look")));
    clickPreset(QStringLiteral("Friend's look"));
    std::map<std::string, float> values = lookValues(builtInPresets.front());
    values["alpha"] = 123;
    values["gradient"] = 3.25f;
    expectShown(values, "imported");

    // Exported under a name of its own, it holds what it was given.
    const QString exported = m_dir.filePath(QStringLiteral("back.lustrava-preset"));
    choose("exportPresetAction");
    answerFile(exported);
    EXPECT_TRUE(takeAlerts().isEmpty());
    const QByteArray text = readFile(exported);
    EXPECT_TRUE(text.contains("glowColour=\"#ffcc00\"\n")) << text.constData();
    EXPECT_TRUE(text.contains("[Later]\nwarmth=7\n")) << text.constData();
    const Result<Preset> back = PresetFile::parse(text);
    ASSERT_TRUE(back) << back.reason().toStdString();
    EXPECT_EQ(back->name, QStringLiteral("Friend's look"));
    EXPECT_EQ(back->values, (std::map<std::string, float> { { "alpha", 123.f }, { "gradient", 3.25f } }));

    // Imported again it gets a name of its own and the same values; the first stays.
    choose("importPresetAction");
    answerFile(exported);
    ASSERT_TRUE(item(QStringLiteral("Friend's look 2")));
    EXPECT_TRUE(item(QStringLiteral("Friend's look")));
    type(QStringLiteral("alpha"), QStringLiteral("1"));
    clickPreset(QStringLiteral("Friend's look 2"));
    expectShown(values, "imported again");

    // The unknown keys survive a launch in the settings file.
    close();
    launch();
    clickPreset(QStringLiteral("Friend's look"));
    choose("exportPresetAction");
    const QString again = m_dir.filePath(QStringLiteral("again.lustrava-preset"));
    answerFile(again);
    EXPECT_EQ(readFile(again), text);
}

TEST_F(PresetsTest, ADamagedPresetFileIsRefusedWithItsReasonAndChangesNothing)
{
    launch();
    type(QStringLiteral("offset"), QStringLiteral("4"));
    saveCurrentAs(QStringLiteral("Mine"));
    const QMap<QString, QString> before = storedPresets();
    const QStringList names = shownNames();
    const struct
    {
        const char *label;
        QByteArray text;
        const char *reason; // in the message's informative text
    } cases[] = {
        { "damaged line", "format=lustrava-preset\nversion=1\nname=X\nthis is no setting\n", "damaged" },
        { "other format", "format=something-else\nversion=1\nname=X\n", "not a Lustrava preset" },
        { "no version", "format=lustrava-preset\nname=X\n", "version" },
        { "newer version", "format=lustrava-preset\nversion=2\nname=X\n", "newer Lustrava" },
        { "no name", "format=lustrava-preset\nversion=1\nalpha=3\n", "name" },
        { "not a number", "format=lustrava-preset\nversion=1\nname=X\nalpha=abc\n", "Opacity" },
        { "out of range", "format=lustrava-preset\nversion=1\nname=X\nperspectiveHeight=250\n", "Height" },
        { "too large", QByteArray("format=lustrava-preset\nversion=1\nname=X\n") + QByteArray(70000, '#'),
          "too large" },
        { "binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11), "" },
    };
    for (const auto &c : cases) {
        const QString path = writeFile(QStringLiteral("bad.lustrava-preset"), c.text);
        choose("importPresetAction");
        answerFile(path);
        const auto alerts = takeAlerts();
        ASSERT_EQ(alerts.size(), 1) << c.label;
        EXPECT_EQ(alerts.front().text, QStringLiteral("The preset was not imported.")) << c.label;
        EXPECT_TRUE(alerts.front().informative.contains(QStringLiteral("bad.lustrava-preset"))) << c.label;
        EXPECT_TRUE(alerts.front().informative.contains(QString::fromUtf8(c.reason)))
            << c.label << ": " << alerts.front().informative.toStdString();
        EXPECT_EQ(shownNames(), names) << c.label;
        EXPECT_EQ(storedPresets(), before) << c.label;
    }
}

TEST_F(PresetsTest, AStoredPresetThatCannotBeReadIsToldAndLeftAsItIs)
{
    storeRaw(QStringLiteral("presets/1/name"), QStringLiteral("Good"));
    storeRaw(QStringLiteral("presets/1/alpha"), QStringLiteral("10"));
    storeRaw(QStringLiteral("presets/2/name"), QStringLiteral("Broken"));
    storeRaw(QStringLiteral("presets/2/alpha"), QStringLiteral("abc"));
    launch();
    const auto alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.front().informative.contains(QStringLiteral("\u201CBroken\u201D")))
        << alerts.front().informative.toStdString();
    EXPECT_TRUE(item(QStringLiteral("Good")));
    EXPECT_FALSE(item(QStringLiteral("Broken")));
    clickPreset(QStringLiteral("Good"));
    EXPECT_EQ(field(QStringLiteral("alpha"))->text(), QStringLiteral("10.000000"));

    // A new one takes a number of its own; the broken one stays in the file as it was.
    saveCurrentAs(QStringLiteral("New"));
    const QMap<QString, QString> stored = storedPresets();
    EXPECT_EQ(stored.value(QStringLiteral("presets/2/alpha")), QStringLiteral("abc"));
    EXPECT_EQ(stored.value(QStringLiteral("presets/3/name")), QStringLiteral("New"));
}
