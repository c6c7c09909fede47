#pragma once

#include "platform/Bitmap.h"
#include "platform/Image.h"
#include "render/Presets.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QAction;
class QMenu;
class QToolButton;

namespace lustrava {

class SettingsStore;

// The side panel's presets: the built-in looks and the user's own in one row, each with the current
// picture in its look, and a menu button of what the user does with them (Save Current as…, Rename…,
// Delete, Import…, Export…). Choosing one (a click, or Return on it) hands its name to the apply hook; the
// rest is done here, in the settings store, through the saved hook that writes it out.
class PresetPanel : public QWidget
{
public:
    struct Hooks
    {
        std::function<void(const QString &name)> apply;
        // The window's numeric settings as they are now, by key.
        std::function<std::map<std::string, float>()> current;
        std::function<void(const QString &message, const QString &informative)> alert;
        std::function<void()> saved;
    };

    static constexpr int thumbnailSide = 40;

    PresetPanel(SettingsStore &store, Hooks hooks, QWidget *parent = nullptr);

    // The thumbnails are made again when the picture is another than the last, from source (the
    // picture itself or its preview-size copy, which keeps that cheap).
    void showPicture(const ImageRef &picture, const ImageRef &source);

    // The preset of that name, built in or the user's; none when there is none.
    std::optional<Preset> preset(const QString &name) const;
    // The user's presets the settings file holds that could not be read, one a line.
    const QStringList &problems() const { return m_problems; }

    QListWidget *list() const { return m_list; }

    // The operations the menu runs, once the user has named what they need.
    void saveCurrentAs(const QString &name);
    void renameSelected(const QString &name);
    void deleteSelected();
    void importFile(const QString &path);
    void exportSelected(const QString &path);

private:
    struct Entry
    {
        Preset preset;
        int number; // in the settings file; 0 for a built-in one
    };
    void reload(const QString &select = QString());
    void updateActions();
    void chosen(QListWidgetItem *item);
    const Entry *selected() const;
    bool nameTaken(const QString &name, int except = -1) const;
    // Why a name the user typed will not do, told; false then.
    bool nameUsable(const QString &name, int except = -1);
    void askName(const QString &title, const QString &label, const QString &start,
                 std::function<void(const QString &)> done);
    void askFile(bool saving, std::function<void(const QString &)> done);
    QIcon thumbnail(const Preset &preset) const;

    SettingsStore &m_store;
    Hooks m_hooks;
    std::vector<Entry> m_entries;
    QStringList m_problems;
    QListWidget *m_list;
    QToolButton *m_menuButton;
    QMenu *m_menu;
    QAction *m_save, *m_rename, *m_delete, *m_import, *m_export;
    Bitmap m_picture;
    ImageRef m_pictureOf; // held, so that another picture is never taken for it
};

} // namespace lustrava
