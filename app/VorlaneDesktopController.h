#pragma once

#include "ControllerEnvironment.h"

#include "adapters/dialogs/Alert.h"
#include "platform/Color.h"
#include "platform/Image.h"
#include "render/ReflectionSettings.h"

#include <QList>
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
class QSlider;
class QTextEdit;
class QTimer;

namespace lustrava {

struct CGSize;
class ImageView;
class RebuildCoalescer;
class SaveOptions;
class SettingsStore;
class Sound;

// The one controller of the application: it owns the window's state, the current picture and its
// preview-size copy, and every action of the window. The interface loader connects its outlets and
// actions; operations that take a sender may be called with none.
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
    bool openInEditor = false;
    Color resultViewBackgroundColor = Color::black();
    QLineEdit *resultViewBackgroundColorTextField = nullptr;
    ImageRef image;
    ImageRef scaledImage;
    QString saveFilename;
    // The last save panel's format choice; none until the first save.
    std::shared_ptr<SaveOptions> saveOptions;
    // Opens the hand-off file; the desktop's default application when empty.
    std::function<bool(const QString &path)> fileOpener;
    QSlider *perspectiveHeightSlider = nullptr;
    QSlider *perspectiveWidthSlider = nullptr;
    QSlider *offsetSlider = nullptr;
    QSlider *startSlider = nullptr;
    QSlider *gradientSlider = nullptr;
    QSlider *alphaSlider = nullptr;
    QSlider *imagePerspectiveSlider = nullptr;
    QCheckBox *applyBackgroundColorButton = nullptr;
    QLineEdit *perspectiveHeightTextField = nullptr;
    QLineEdit *perspectiveWidthTextField = nullptr;
    QLineEdit *offsetTextField = nullptr;
    QLineEdit *startTextField = nullptr;
    QLineEdit *gradientTextField = nullptr;
    QLineEdit *alphaTextField = nullptr;
    QLineEdit *imagePerspectiveTextField = nullptr;
    std::shared_ptr<Sound> harpSound;
    int resourceCount = 0;
    int resourceFailedCount = 0;
    int resourceCompletedCount = 0;
    QTimer *clearTextTimer = nullptr;

    SettingsStore &settings() const { return *m_settings; }
    // What the compositor reads: the store, the background colour and the tilt slider.
    const ReflectionEnvironment &environment() const { return m_environment; }

    // A numeric setting's slider and text field, found among the outlets by the setting's key.
    struct SettingControls
    {
        const ReflectionSetting *setting;
        QSlider *slider;
        QLineEdit *textField;
    };
    std::vector<SettingControls> settingControls() const;
    // Gives the setting controls their ranges and the stored values, and makes each store its value
    // before its action runs. Run while the outlets are connected.
    void bindSettingControls();

    void doAlert(const QString &message, const QString &informative, QWidget *parentWindow, AlertStyle style);
    std::shared_ptr<Sound> completionSound() const { return harpSound; }
    QString backgroundColorString() const;
    // The save panel's completion: returnCode 1 (OK) writes the composite at the chosen path.
    void savePanelDidEnd(QFileDialog *panel, int returnCode, void *contextInfo);

public slots:
    // Start-up and the window's delegate calls.
    void awakeFromNib();
    void applicationWillFinishLaunching();
    void windowDidResize();
    void windowDidEnterFullScreen();

    // Settings and preview refresh.
    void reset(QObject *sender = nullptr);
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

private:
    void imageTextIntoPicture();
    // The start-up steps of the viewer controls and of text imaging, run by awakeFromNib.
    void startViewerControls();
    void startTextImaging();
    void settingSliderMoved(const SettingControls &controls);
    void settingTextEdited(const SettingControls &controls);
    void runSettingAction(const ReflectionSetting &setting, QObject *sender);
    void showBackgroundColor();

    std::unique_ptr<SettingsStore> m_settings;
    ControllerEnvironment m_environment;
    // The sliders' rebuilds while the user moves them.
    RebuildCoalescer *m_sliderRebuilds = nullptr;
};

} // namespace lustrava
