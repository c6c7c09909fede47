#pragma once

#include "adapters/dialogs/Alert.h"
#include "platform/Bitmap.h"
#include "platform/PictureRows.h"
#include "platform/Result.h"

#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QMainWindow;
class QMimeData;
class QWidget;

namespace lustrava {

class ImageView;
class ReflectionEnvironment;
class SaveOptions;
class SettingsStore;
class Sound;
struct PictureModel;

// Saving, the clipboard and the hand-off to the desktop's picture viewer.
class OutputActions
{
public:
    using Alert = std::function<void(const QString &message, const QString &informative, AlertStyle style)>;
    using FileOpener = std::function<bool(const QString &path)>;

    struct Calls
    {
        std::function<void()> sliderChanged; // the preview rebuild
        std::function<std::shared_ptr<Sound>()> completionSound;
        Alert alert;
    };

    OutputActions(PictureModel &model, const ReflectionEnvironment &environment, Calls calls);

    void setOutlets(QMainWindow *resultWindow, ImageView *resultView);
    // Where the save panel's last folder and format are kept; without one it starts afresh each time.
    void setSettings(SettingsStore *settings) { m_settings = settings; }

    void save();
    void saveAndEdit();
    // The save panel's completion: returnCode 1 (OK) writes the composite at the chosen path.
    void savePanelDidEnd(QFileDialog *panel, int returnCode);
    void closeNoSave();
    void openInPreview();
    void putImageOnClipboard();
    // What a drag out of the viewer carries: the full-size composite as a PNG file named from the
    // save name, in a folder of its own in the temporary folder, and as PNG data. Null, saying why,
    // when there is none.
    QMimeData *dragData();
    // Runs the drag from the widget.
    void dragOut(QWidget *source);

    // The last save panel's format choice; none until the first save.
    const std::shared_ptr<SaveOptions> &saveOptions() const { return m_saveOptions; }
    bool openInEditor() const { return m_openInEditor; }
    // The alert of a save, copy or drag whose composite could not be built.
    static QString compositeFailureMessage();
    // Opens the hand-off file, false when no program could show it; the desktop's default application
    // when empty.
    void setFileOpener(FileOpener opener) { m_fileOpener = std::move(opener); }
    // Runs as the long work of a Copy, Save or Drag starts, on the thread doing it (not the window's:
    // the window goes on repainting meanwhile). For looking on; it must not touch the window.
    void setLongWorkHook(std::function<void()> hook) { m_longWorkHook = std::move(hook); }

private:
    // A full-size job larger than the memory budget says so before the picture is read for it.
    bool fitsJobBudget(const QString &type = {});
    void tellNoViewer(const QString &path);
    void tellUnreadable();
    // The full-size picture, or none, saying why it cannot be read.
    Bitmap pictureOrSay();
    void tellNoComposite();
    // The composite made off the window's thread from the picture read now and the settings in force
    // now; none, saying why, when there is none.
    Bitmap compositeOffTheWindowOrSay(const std::function<Status(const Bitmap &composite)> &alsoThere = {});

    PictureModel &m_model;
    const ReflectionEnvironment &m_environment;
    Calls m_calls;
    QMainWindow *m_window = nullptr;
    ImageView *m_viewer = nullptr;
    SettingsStore *m_settings = nullptr;
    std::shared_ptr<SaveOptions> m_saveOptions;
    bool m_openInEditor = false;
    FileOpener m_fileOpener;
    std::function<void()> m_longWorkHook;
};

} // namespace lustrava
