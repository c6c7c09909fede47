/*
 * Joins the window's helpers around two pieces of shared state, the picture model and the settings
 * store. Most actions are handed to a helper; those that change the state are followed by a record
 * in the undo history, which compares a fresh snapshot with the last one. Undo and redo come back
 * through restoreState(), which writes the store and the model and then renews the preview. At
 * start-up the constructor reads the settings, outletsConnected() hands out the widgets,
 * awakeFromNib() sets them up, and applicationWillFinishLaunching() loads the first picture and
 * restarts the history.
 */
#include "VorlaneDesktopController.h"

#include "LinkAddresses.h"
#include "PresetPanel.h"
#include "SettingValues.h"
#include "platform/BackgroundColorSetting.h"

#include "adapters/audio/Sound.h"
#include "adapters/viewer/ImageView.h"
#include "output/LastSaveChoice.h"
#include "platform/LocalPath.h"
#include "platform/SettingsStore.h"
#include "render/UserPresets.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QSlider>
#include <QVBoxLayout>

namespace lustrava {

namespace {

// Where the application's resources live: compiled into the binary.
const QString resourceDirectory = QStringLiteral(":/lustrava");

} // namespace

// The callbacks read resultWindow and the other members when they run, not when they are made, so
// they can be created here before the outlets are set.
VorlaneDesktopController::VorlaneDesktopController(const QString &settingsPath, QObject *parent)
    : QObject(parent), m_settings(std::make_unique<SettingsStore>(settingsPath)),
      m_saving(
          *m_settings,
          [this](const QString &message, const QString &informative) {
              doAlert(message, informative, resultWindow, AlertStyle::Warning);
          },
          this),
      m_environment(*this),
      m_controls(
          *m_settings, [this](const ReflectionSetting &s, QObject *sender) { runSettingAction(s, sender); },
          this),
      m_recent(*m_settings), m_preview(model, m_environment, this),
      m_photos(
          model, [this] { loadImage(); },
          [this](const QString &message, const QString &informative) {
              doAlert(message, informative, resultWindow, AlertStyle::Warning);
          },
          [this](const QString &path) {
              m_recent.add(path);
              m_saving.flushNow();
          }),
      m_output(model, m_environment,
               { [this] { sliderChanged(this); }, [this] { return completionSound(); },
                 [this](const QString &message, const QString &informative, AlertStyle style) {
                     doAlert(message, informative, resultWindow, style);
                 } }),
      m_viewer(
          model, [this] { sliderChanged(this); },
          [this] {
              // By now the model holds the new colour, which record() captures through
              // currentState(). The address of the model's colour serves as the run key: picking
              // red, then green, then blue gives one step, and undoing it returns to the colour
              // before red.
              storeBackgroundColor(*m_settings, model.resultViewBackgroundColor);
              m_saving.flushNow();
              // The picks of one visit to the colour panel are one step.
              m_undo.record(QStringLiteral("Colour"), &model.resultViewBackgroundColor);
          },
          this),
      m_undo([this] { return currentState(); }, [this](const WindowState &state) { restoreState(state); },
             this)
{
    // A write that succeeds forgets how the read went: kept for the alert.
    m_read = m_settings->readStatus();
    // Before registering: that stores the defaults in their place.
    m_unreadable = unreadableSettings(*m_settings);
    // The result is kept until awakeFromNib(), which reports it if there was no trouble with
    // reading to tell of.
    m_registered = registerReflectionSettings(*m_settings);
    m_output.setSettings(m_settings.get());
    // With no stored colour the model keeps the one it has. The viewer is given the colour later,
    // in awakeFromNib().
    if (const std::optional<Color> color = storedBackgroundColor(*m_settings))
        model.resultViewBackgroundColor = *color;
}

VorlaneDesktopController::~VorlaneDesktopController()
{
    (void)m_settings->flush();
}

void VorlaneDesktopController::outletsConnected()
{
    m_preview.setOutlets(resultWindow, resultView);
    m_photos.setOutlets(resultWindow, resultView);
    m_output.setOutlets(resultWindow, resultView);
    // The pointers are stored as they are, and textView is compared with the focused widget. It
    // must therefore already be the final view: setUpTextEditing() deletes the view it is given
    // and returns another.
    m_viewer.setOutlets(resultWindow, textView, resultView, resultViewBackgroundColorTextField);
    m_controls.bind(resultWindow, applyBackgroundColorButton);
    // A drag is a step of its own, and so is each run of keys on one control: a press, a release or
    // the focus moving ends the run. The release's end waits for the drag's last rebuild, which is
    // run when the event loop turns.
    for (const SettingControls &controls : m_controls.controls()) {
        if (!controls.slider)
            continue;
        connect(controls.slider, &QSlider::sliderPressed, this, [this] { m_undo.endRun(); });
        // The queued call has m_undo as its context object, so it is dropped if the history is
        // destroyed before the event loop gets to it.
        connect(controls.slider, &QSlider::sliderReleased, this, [this] {
            QMetaObject::invokeMethod(
                &m_undo, [this] { m_undo.endRun(); }, Qt::QueuedConnection);
        });
    }
    // This fires for focus moving anywhere in the application, so it closes a run of colour picks
    // as well as one of slider keys.
    connect(qApp, &QApplication::focusChanged, this, [this] { m_undo.endRun(); });
    // The presets go above the sliders.
    if (auto *side = resultWindow ? resultWindow->findChild<QVBoxLayout *>(QStringLiteral("sidePanelLayout"))
                                  : nullptr) {
        // Without a layout of that name no panel is made here; the methods that use m_presetPanel
        // test it for null.
        m_presetPanel
            = new PresetPanel(*m_settings,
                              { [this](const QString &name) { applyPreset(name); },
                                [this] {
                                    // Float settings alone are collected, by key, which matches
                                    // applyPreset(): it writes no setting of another type.
                                    std::map<std::string, float> values;
                                    for (const ReflectionSetting &s : reflectionSettings)
                                        if (s.type == SettingType::Float)
                                            values[std::string(s.key)] = shownFloat(*m_settings, s);
                                    return values;
                                },
                                [this](const QString &message, const QString &informative) {
                                    doAlert(message, informative, resultWindow, AlertStyle::Warning);
                                },
                                [this] {
                                    m_saving.flushNow();
                                } },
                              side->parentWidget());
        side->insertWidget(0, m_presetPanel);
    }
}

void VorlaneDesktopController::applyPreset(const QString &name)
{
    // With no panel, or a name the panel has no preset for, nothing is written and no step is
    // recorded.
    const std::optional<Preset> preset = m_presetPanel ? m_presetPanel->preset(name) : std::nullopt;
    if (!preset)
        return;
    const std::map<std::string, float> values = appliedValues(*preset);
    // The lambda holds values by reference, which works because applySettingsStep() calls it
    // before returning. A key that matches no reflection setting, or one that is not a float, is
    // passed over.
    applySettingsStep(name, [&values](SettingsStore &store) {
        for (const auto &[key, value] : values)
            if (const ReflectionSetting *setting = findReflectionSetting(key);
                setting && setting->type == SettingType::Float)
                store.setFloat(settingKey(*setting), value);
    });
}

WindowState VorlaneDesktopController::currentState() const
{
    WindowState state;
    // A key missing from the store is left out of the maps instead of being given a default.
    // restoreState() reads that absence as an instruction to remove the key.
    for (const ReflectionSetting &setting : reflectionSettings) {
        const QString key = settingKey(setting);
        if (setting.type == SettingType::Float) {
            if (const std::optional<float> value = m_settings->floatValue(key))
                state.floats.insert(key, *value);
        } else if (const std::optional<bool> value = m_settings->boolValue(key)) {
            state.bools.insert(key, *value);
        }
    }
    state.background = model.resultViewBackgroundColor;
    state.image = model.image;
    state.saveFilename = model.saveFilename;
    state.title = model.title;
    state.textPageColor = model.textPageColor;
    // This value lasts only in the snapshot taken by UndoHistory::start(); record() overwrites it
    // with whether the picture changed.
    state.previewAsLoaded = m_preview.shownAsLoaded();
    return state;
}

// Puts back the store first, then the controls, the colour and the picture, and renews the preview
// last, since it is made from all of these. UndoHistory::put() calls this with its restoring flag
// set, so any record() set off along the way returns at once.
void VorlaneDesktopController::restoreState(const WindowState &state)
{
    for (const ReflectionSetting &setting : reflectionSettings) {
        const QString key = settingKey(setting);
        if (setting.type == SettingType::Float && state.floats.contains(key))
            m_settings->setFloat(key, state.floats.value(key));
        else if (setting.type == SettingType::Bool && state.bools.contains(key))
            m_settings->setBool(key, state.bools.value(key));
        else
            m_settings->remove(key);
    }
    m_controls.showStored();
    // restoreBackgroundColor() runs no callback, so the colour has to be stored here. Going
    // through a normal pick would also ask for a rebuild before the picture is back.
    if (state.background != model.resultViewBackgroundColor) {
        m_viewer.restoreBackgroundColor(state.background);
        storeBackgroundColor(*m_settings, state.background);
    }
    m_saving.flushNow();
    if (state.image != model.image)
        model.takePicture(state.image, state.saveFilename, state.title);
    // Set even when the picture is unchanged, because two states may differ in these alone, and
    // after takePicture(), so that the recorded values stand whatever it did to them.
    model.saveFilename = state.saveFilename;
    model.title = state.title;
    model.textPageColor = state.textPageColor;
    // Take a picture that is opened and then a slider moved. Undoing the move returns to the state
    // flagged as loaded and goes through loadImage(); redoing it goes through sliderChanged(). The
    // second path shows the title itself, which loadImage() does on the first.
    if (state.previewAsLoaded || !model.scaledImage) {
        loadImage();
    } else {
        showTitle();
        sliderChanged(this);
    }
}

// Makes any batch of writes to the store one undo step called name. The function is run at once,
// and the controls and the colour are then brought into line with the store.
void VorlaneDesktopController::applySettingsStep(const QString &name,
                                                 const std::function<void(SettingsStore &)> &write)
{
    write(*m_settings);
    m_controls.showStored();
    // Were the colour taken as a pick instead, its callback would record a step of its own before
    // the one recorded below.
    if (const std::optional<Color> color = storedBackgroundColor(*m_settings);
        color && *color != model.resultViewBackgroundColor)
        m_viewer.restoreBackgroundColor(*color);
    m_saving.flushNow();
    // record() returns early when the state has not changed and then leaves an earlier run open;
    // ending the run explicitly closes it in that case too.
    m_undo.endRun();
    m_undo.record(name);
    m_undo.endRun();
    sliderChanged(this);
}

// The store must already hold the new value, or record() sees no change. The slider's address is
// the run key: moves from 0.2 to 0.3 to 0.5 become one step from 0.2 to 0.5, and moving on back to
// 0.2 drops the step. Another slider has another key and so starts a new step. For any other
// sender the cast gives null, which joins nothing.
void VorlaneDesktopController::runSettingAction(const ReflectionSetting &setting, QObject *sender)
{
    m_saving.changed();
    // A slider's moves in a row are one step; a typed value or a tick is a step of its own.
    m_undo.record(QString::fromUtf8(setting.label.data(), qsizetype(setting.label.size())),
                  qobject_cast<QSlider *>(sender));
    // The tilt is read from its slider, not the store; it has its own action.
    if (setting.key == "imagePerspective")
        perspectiveChanged(sender);
    else
        sliderChanged(sender);
}

void VorlaneDesktopController::awakeFromNib()
{
    if (resultView) {
        resultView->setDoubleClickOpensImageEditPanel(false);
        resultView->setCurrentToolMode(ToolMode::Move);
        resultView->zoomImageToFit(this);
        resultView->setAutohidesScrollers(true);
        resultView->setBackgroundColor(model.resultViewBackgroundColor);
        resultView->setAutoresizes(true);
    }
    // If the resource is not found, harpSound is left as it was.
    const QString soundPath = QDir(resourceDirectory).filePath(QStringLiteral("harp.aif"));
    if (QFileInfo(soundPath).isFile())
        harpSound = Sound::fromFile(soundPath);
    // This fills the colour field before startTextImaging() connects to the field's textChanged
    // signal. That method colours the text page itself, so the page does not depend on this first
    // fill.
    m_viewer.start();
    startTextImaging();
    // Gives record() a state to compare with; applicationWillFinishLaunching() replaces it once
    // the built-in picture is in.
    m_undo.start();
    // A settings file that could not be read whole, and a settings folder that takes no files, are told
    // when the window is there to carry the alert.
    // One alert at a time: a file that was not read cannot be written either, and the first change
    // says so.
    // The values that could not be read are named in the same alert.
    const QString unreadable = m_unreadable.join(QLatin1Char('\n'));
    // One of the four branches runs. If the file was read but two values were not, the general
    // message is shown with both listed beneath, one per line; if it was a single value, its own
    // text becomes the message.
    if (!m_read)
        doAlert(
            QStringLiteral("Some settings could not be read."),
            QStringLiteral("%1\n\nLustrava uses its defaults for what it could not read.%2")
                .arg(m_read.reason(), unreadable.isEmpty() ? QString() : QStringLiteral("\n\n") + unreadable),
            resultWindow, AlertStyle::Warning);
    else if (m_unreadable.size() == 1)
        doAlert(m_unreadable.front(), QString(), resultWindow, AlertStyle::Warning);
    else if (!m_unreadable.isEmpty())
        doAlert(QStringLiteral("Some stored settings could not be read; their defaults are used."),
                unreadable, resultWindow, AlertStyle::Warning);
    else
        m_saving.report(m_registered);
    // Tested apart from the branches above, so this alert can follow one of theirs.
    if (m_presetPanel && !m_presetPanel->problems().isEmpty())
        doAlert(m_presetPanel->problems().size() == 1
                    ? QStringLiteral("A stored preset could not be read.")
                    : QStringLiteral("Some stored presets could not be read."),
                m_presetPanel->problems().join(QLatin1Char('\n')), resultWindow, AlertStyle::Warning);
}

void VorlaneDesktopController::applicationWillFinishLaunching()
{
    model.takePicture(Image::imageNamed(QStringLiteral("Stripes")), QStringLiteral("Stripes"));
    loadImage();
    // The built-in picture is where undo stops.
    m_undo.start();
}

void VorlaneDesktopController::windowDidEnterFullScreen()
{
    sliderChanged(this);
    // The rebuild alters how the preview was made but no part of the recorded state, so there is
    // no step to add. Without this update, an undo back to this state could take the wrong branch
    // in restoreState().
    m_undo.previewRemade(m_preview.shownAsLoaded());
}

void VorlaneDesktopController::windowDidResize()
{
    m_preview.windowDidResize();
}

void VorlaneDesktopController::windowDidShow()
{
    m_preview.windowDidShow();
    m_undo.previewRemade(m_preview.shownAsLoaded());
}

void VorlaneDesktopController::doAlert(const QString &message, const QString &informative,
                                       QWidget *parentWindow, AlertStyle style)
{
    runAlert(message, informative, parentWindow, style);
}

// Resets the stored settings except the keys in kept. The step holds the whole state before and
// after, so a single undo brings all the reflection settings back together.
void VorlaneDesktopController::reset(QObject *)
{
    // The user's presets are no settings of the picture: Reset keeps them.
    QStringList kept = QStringList { RecentFiles::key, backgroundColorKey } + LastSaveChoice::keys();
    // Preset keys are not a fixed list, so they are looked for among the keys now in the store.
    for (const QString &key : m_settings->keys())
        if (UserPresets::isPresetKey(key))
            kept << key;
    m_saving.report(m_controls.resetToDefaults(kept));
    m_undo.record(QStringLiteral("Reset"));
    sliderChanged(this);
}

void VorlaneDesktopController::sliderChanged(QObject *)
{
    m_preview.sliderChanged();
}

void VorlaneDesktopController::perspectiveChanged(QObject *)
{
    sliderChanged(this);
}

// Used when a picture is new or is to be shown as it first arrived; changes to settings go through
// sliderChanged() instead.
void VorlaneDesktopController::loadImage()
{
    showTitle();
    m_preview.loadImage();
    // Comes last so that the panel gets the images the model holds after the preview has loaded.
    if (m_presetPanel)
        m_presetPanel->showPicture(model.image, model.scaledImage);
}

void VorlaneDesktopController::showTitle()
{
    if (!resultWindow)
        return;
    // "[*]" would be taken for the window's modified mark; doubled, it shows as it is.
    const QString name = QString(model.title).replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    // "Stripes" gives "Stripes — Lustrava", and an empty title gives the application's name alone.
    // The replacement above worked on a copy, so the model keeps the title as it was.
    resultWindow->setWindowTitle(name.isEmpty() ? QStringLiteral("Lustrava")
                                                : QStringLiteral("%1 \u2014 Lustrava").arg(name));
}

void VorlaneDesktopController::resizeFudge()
{
    m_preview.resizeFudge();
}

void VorlaneDesktopController::goToWebsite(QObject *)
{
    QDesktopServices::openUrl(linkAddress(*m_settings, websiteLink));
}

void VorlaneDesktopController::goToMAS(QObject *)
{
    QDesktopServices::openUrl(linkAddress(*m_settings, downloadLink));
}

void VorlaneDesktopController::vorlaneHelp(QObject *)
{
    QDesktopServices::openUrl(linkAddress(*m_settings, helpLink));
}

void VorlaneDesktopController::iosVersion(QObject *)
{
    QDesktopServices::openUrl(linkAddress(*m_settings, phoneAppLink));
}

void VorlaneDesktopController::browse(QObject *)
{
    m_photos.browse(m_recent.paths());
    // The outcome needs no test: if the picture and its names are as they were, record() finds
    // nothing changed and adds no step.
    m_undo.record(QStringLiteral("Open"));
}

// Records no step. imageTextIntoPicture() calls this, then sets the title and the page colour, and
// records all of it under its own name.
void VorlaneDesktopController::imagePathChanged(const QString &path)
{
    m_photos.imagePathChanged(path);
}

bool VorlaneDesktopController::openFile(const QString &path)
{
    const bool opened = m_photos.openFile(path);
    m_undo.record(QStringLiteral("Open"));
    return opened;
}

void VorlaneDesktopController::openFiles(const QStringList &paths)
{
    // The first that opens; those before it that do not have said why.
    qsizetype opened = 0;
    // Stops at the first success, so later paths are not tried. With three paths of which the
    // first fails, opened ends at 1 and the third is the one named below.
    while (opened < paths.size() && !openFile(paths[opened]))
        ++opened;
    // Covers three cases: an empty list, no path that opened (opened equals the size), and success
    // with the last path, which leaves none to name.
    if (opened + 1 >= paths.size())
        return;
    QStringList names;
    for (qsizetype i = opened + 1; i < paths.size(); ++i)
        names << QStringLiteral("\u201C%1\u201D").arg(LocalPath::shownFileName(paths[i]));
    // The two-argument arg() fills both places in one pass, so a "%2" inside a file name is not
    // replaced in its turn.
    doAlert(QStringLiteral("Lustrava opens one picture at a time."),
            QStringLiteral("Opened \u201C%1\u201D. Not opened: %2.")
                .arg(LocalPath::shownFileName(paths[opened]), names.join(QStringLiteral(", "))),
            resultWindow, AlertStyle::Informational);
}

bool VorlaneDesktopController::openMimeData(const QMimeData *data)
{
    const bool opened = m_photos.openMimeData(data, QStringLiteral("Dropped"));
    m_undo.record(QStringLiteral("Drop"));
    return opened;
}

void VorlaneDesktopController::paste(QObject *)
{
    m_photos.openMimeData(QGuiApplication::clipboard()->mimeData(), QStringLiteral("Pasted"));
    m_undo.record(QStringLiteral("Paste"));
}

void VorlaneDesktopController::openRecent(const QString &path)
{
    // A folder now standing at that path fails this test too and counts as gone. The entry is
    // taken off the list before the alert is shown.
    if (!LocalPath::facts(path).isFile()) {
        m_recent.remove(path);
        m_saving.flushNow();
        doAlert(QStringLiteral("\u201C%1\u201D is no longer there.").arg(LocalPath::shownFileName(path)),
                QStringLiteral("It was removed from Open Recent. It was in %1.")
                    .arg(LocalPath::shown(QFileInfo(path).absolutePath())),
                resultWindow, AlertStyle::Warning);
        return;
    }
    // openFile() records the undo step, so none is recorded here.
    openFile(path);
}

void VorlaneDesktopController::save(QObject *)
{
    m_output.save();
}

void VorlaneDesktopController::saveAndEdit(QObject *)
{
    m_output.saveAndEdit();
}

void VorlaneDesktopController::savePanelDidEnd(QFileDialog *panel, int returnCode, void *)
{
    m_output.savePanelDidEnd(panel, returnCode);
}

void VorlaneDesktopController::closeNoSave(QObject *)
{
    m_output.closeNoSave();
}

void VorlaneDesktopController::openInPreview(QObject *)
{
    m_output.openInPreview();
}

void VorlaneDesktopController::putImageOnClipboard(QObject *)
{
    m_output.putImageOnClipboard();
}

void VorlaneDesktopController::doZoom(QObject *sender)
{
    m_viewer.doZoom(sender);
}

void VorlaneDesktopController::switchToolMode(QObject *sender)
{
    m_viewer.switchToolMode(sender);
}

void VorlaneDesktopController::backgroundColor(QObject *)
{
    m_viewer.backgroundColor();
}

void VorlaneDesktopController::clearBackgroundColor(QObject *)
{
    // A step of its own, not one more pick of the panel's.
    m_undo.endRun();
    m_viewer.clearBackgroundColor();
    // Clearing records under the same run key as a pick in the panel and leaves that run open.
    // Without this second call the next pick would merge into the clearing, and one undo would
    // take back both.
    m_undo.endRun();
}

void VorlaneDesktopController::changeBackgroundColor()
{
    m_viewer.changeBackgroundColor();
}

} // namespace lustrava
