#pragma once

#include "ControllerEnvironment.h"
#include "OutputActions.h"
#include "PhotoLoader.h"
#include "PictureModel.h"
#include "PreviewRefresh.h"
#include "RecentFiles.h"
#include "ReflectionControls.h"
#include "SettingsSaving.h"
#include "UndoHistory.h"
#include "ViewerActions.h"

#include "adapters/dialogs/Alert.h"

#include <QColor>
#include <QList>
#include <QMimeData>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QFileDialog;
class QLineEdit;

class QMainWindow;
class QTextEdit;
class QTimer;

namespace lustrava {

class PresetPanel;
struct CGSize;
class ImageView;
class SettingsStore;
class Sound;

// The one controller of the application: the object the window connects to and the target of every
// action. It holds the window's outlets, the picture model and the shared alert and sound, and hands
// each action to the part that does it: the setting controls, the preview, photo loading, output and
// the viewer. Operations that take a sender may be called with none.
class VorlaneDesktopController : public QObject
{
    Q_OBJECT

public:
    // init: the initial state, and the reflection settings registered in the store at that path.
    explicit VorlaneDesktopController(const QString &settingsPath, QObject *parent = nullptr);
    ~VorlaneDesktopController() override;

    // Outlets, connected by the interface loader; never created or freed here.
    QMainWindow *resultWindow = nullptr;
    QTextEdit *textView = nullptr;
    ImageView *resultView = nullptr;
    QLineEdit *resultViewBackgroundColorTextField = nullptr;
    QCheckBox *applyBackgroundColorButton = nullptr;

    // The picture, its preview-size copy, the save name and the background colour.
    PictureModel model;
    std::shared_ptr<Sound> harpSound;
    // Text imaging's page-load bookkeeping and the sample text's timer.
    int resourceCount = 0;
    int resourceFailedCount = 0;
    int resourceCompletedCount = 0;
    QTimer *clearTextTimer = nullptr;

    // Hands the connected outlets to the parts and binds the setting controls. Run by the interface
    // loader once every outlet is connected, before awakeFromNib.
    void outletsConnected();

    SettingsStore &settings() const { return *m_settings; }
    // What the compositor reads: the store, the background colour and the tilt slider.
    const ReflectionEnvironment &environment() const { return m_environment; }
    using SettingControls = ReflectionControls::Controls;
    const std::vector<SettingControls> &settingControls() const { return m_controls.controls(); }
    const ReflectionControls &reflectionControls() const { return m_controls; }
    OutputActions &output() { return m_output; }
    // Writes the settings' changes into their file, telling the user when that fails.
    SettingsSaving &settingsSaving() { return m_saving; }
    RecentFiles &recentFiles() { return m_recent; }
    // Edit ▸ Undo and Redo.
    UndoHistory &undoHistory() { return m_undo; }

    // Applies settings as one undo step named name (a preset's name): write changes the store's
    // reflection settings (and the background colour, if it stores one); the controls show them, they
    // are written into the file and the preview is rebuilt.
    void applySettingsStep(const QString &name, const std::function<void(SettingsStore &)> &write);
    // The side panel's presets; null before the outlets are connected.
    PresetPanel *presetPanel() const { return m_presetPanel; }

    // Photos the user names: the panel's, a drop's, the command line's, Open Recent's. Each opened
    // file joins Open Recent.
    bool openFile(const QString &path);
    // Of several, the first that opens, saying which were not opened.
    void openFiles(const QStringList &paths);
    // A dropped file or picture.
    bool openMimeData(const QMimeData *data);
    // Open Recent's item: a file that is gone is dropped from the list, saying so.
    void openRecent(const QString &path);

    void doAlert(const QString &message, const QString &informative, QWidget *parentWindow, AlertStyle style);
    std::shared_ptr<Sound> completionSound() const { return harpSound; }
    QString backgroundColorString() const { return m_viewer.backgroundColorString(); }
    // The save panel's completion: returnCode 1 (OK) writes the composite at the chosen path.
    void savePanelDidEnd(QFileDialog *panel, int returnCode, void *contextInfo);

public slots:
    // Start-up and the window's delegate calls.
    void awakeFromNib();
    void applicationWillFinishLaunching();
    void windowDidResize();
    void windowDidShow();
    void windowDidEnterFullScreen();

    // Settings and preview refresh.
    void reset(QObject *sender = nullptr);
    // The one way a preset is applied (its control, and whatever else names one): every numeric
    // setting takes the preset's value or its default, stored and shown, then one rebuild. A name
    // that names no preset does nothing.
    void applyPreset(const QString &name);
    void sliderChanged(QObject *sender = nullptr);
    void perspectiveChanged(QObject *sender = nullptr);
    void loadImage();
    void resizeFudge();

    // Links.
    void goToWebsite(QObject *sender = nullptr);
    void goToMAS(QObject *sender = nullptr);
    void vorlaneHelp(QObject *sender = nullptr);
    void iosVersion(QObject *sender = nullptr);

    // Photo loading.
    void browse(QObject *sender = nullptr);
    void imagePathChanged(const QString &path);
    // Edit ▸ Paste: the clipboard's picture becomes the photo, saved as "Pasted".
    void paste(QObject *sender = nullptr);

    // Saving, clipboard and hand-off.
    void save(QObject *sender = nullptr);
    void saveAndEdit(QObject *sender = nullptr);
    void closeNoSave(QObject *sender = nullptr);
    void openInPreview(QObject *sender = nullptr);
    void putImageOnClipboard(QObject *sender = nullptr);

    // Viewer controls and background colour.
    void doZoom(QObject *sender);
    void switchToolMode(QObject *sender);
    void backgroundColor(QObject *sender = nullptr);
    void clearBackgroundColor(QObject *sender = nullptr);
    void changeBackgroundColor();

    // Text imaging.
    void imageText(QObject *sender = nullptr);

public:
    // Text imaging: the page of the styled text, its measure, the sample text's timer and the text
    // view's notifications.
    std::optional<QString> getHTMLMessage(unsigned encoding, CGSize *estimatedSize);
    void estimateTextSize(CGSize *size);
    std::optional<QString> imageURL(const QString &url, const CGSize &inSize);
    void clearTextTimerAction(QTimer *timer);
    bool shouldChangeTextInRanges(QTextEdit *textView, const QList<std::pair<int, int>> &ranges,
                                  const QStringList &replacementStrings);
    void textViewBoundsChanged(QObject *object);
    // The colour the text view shows text without a colour of its own in, and images it in.
    QColor textViewTextColor() const;

private:
    void imageTextIntoPicture();
    // The start-up steps of text imaging, run by awakeFromNib.
    void startTextImaging();
    void showTextViewPage();
    void runSettingAction(const ReflectionSetting &setting, QObject *sender);
    // The window's title names the current picture.
    void showTitle();
    // What undo puts back, and putting it back.
    WindowState currentState() const;
    void restoreState(const WindowState &state);

    std::unique_ptr<SettingsStore> m_settings;
    SettingsSaving m_saving;
    // How reading the settings file and writing the registered defaults went, told once the window is
    // there.
    Status m_read;
    Status m_registered;
    // The stored values that could not be read, named once the window is there.
    QStringList m_unreadable;
    ControllerEnvironment m_environment;
    ReflectionControls m_controls;
    RecentFiles m_recent;
    PreviewRefresh m_preview;
    PhotoLoader m_photos;
    OutputActions m_output;
    ViewerActions m_viewer;
    UndoHistory m_undo;
    PresetPanel *m_presetPanel = nullptr; // owned by the window
};

} // namespace lustrava
