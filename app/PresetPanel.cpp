/*
 * Keeps the row of preset thumbnails in step with the settings store and runs the user's
 * operations on it. reload() reads the built-in and stored presets into m_entries and makes one
 * list item per entry, which carries its index there; selected(), chosen() and showPicture() go
 * back through that index. Saving, renaming, deleting and importing share one order: change the
 * store, call the saved hook, then reload(), which drops the old entries. The menu's dialogs open
 * without blocking and answer through signals, so an operation on the chosen preset looks the
 * selection up afresh.
 */
#include "PresetPanel.h"

#include "PresetThumbnail.h"

#include "platform/SettingsStore.h"
#include "render/PresetFile.h"
#include "render/UserPresets.h"

#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace lustrava {

namespace {

const QString fileFilter
    = QStringLiteral("Lustrava presets (*.%1)").arg(QLatin1String(PresetFile::extension));

QString quoted(const QString &name)
{
    return QStringLiteral("\u201C%1\u201D").arg(name);
}

// Return on the chosen preset applies it, as a click does; a filter, so that the list's own handling
// of the key (which would activate on some styles' single clicks too) plays no part.
class ReturnChooses : public QObject
{
public:
    // The list is the parent, so it deletes the filter with itself and m_list cannot outlive its
    // target.
    ReturnChooses(QListWidget *list, std::function<void(QListWidgetItem *)> choose)
        : QObject(list), m_list(list), m_choose(std::move(choose))
    {
        list->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
            return false;
        if (QListWidgetItem *item = m_list->currentItem()) {
            // Selecting first keeps Rename, Delete and Export on the same preset that is about to
            // be applied.
            item->setSelected(true);
            m_choose(item);
        }
        // The key is swallowed even when there is no current item, so the list never sees it.
        return true;
    }

private:
    QListWidget *m_list;
    std::function<void(QListWidgetItem *)> m_choose;
};

// The thumbnail alone: the name is in the tooltip, so that the row is no taller than its pictures.
class ThumbnailOnly : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Just the drawing loses the text. The item keeps the preset's name, so typing its first
        // letters in the list still finds it.
        option->text.clear();
        option->features &= ~QStyleOptionViewItem::HasDisplay;
    }
};

// What a preset says when the pointer rests on it: its name and its values.
QString summary(const Preset &preset)
{
    // The lines follow the order of reflectionSettings, not the key order of the map, and a
    // setting the preset applies no value for gets no line. Numbers are written with up to six
    // significant digits, so a float of 0.3 reads 0.3.
    QStringList lines;
    lines << (preset.builtIn ? QStringLiteral("%1: built in") : QStringLiteral("%1: yours")).arg(preset.name);
    const std::map<std::string, float> values = appliedValues(preset);
    for (const ReflectionSetting &s : reflectionSettings)
        if (const auto it = values.find(std::string(s.key)); it != values.end())
            lines << QStringLiteral("%1 %2")
                         .arg(QString::fromUtf8(s.label.data(), qsizetype(s.label.size())))
                         .arg(double(it->second));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

PresetPanel::PresetPanel(SettingsStore &store, Hooks hooks, QWidget *parent)
    : QWidget(parent), m_store(store), m_hooks(std::move(hooks)), m_list(new QListWidget(this)),
      m_menuButton(new QToolButton(this)), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("presetGroup"));
    // One row of thumbnails that scrolls sideways, their names in their tooltips, and no frame of its
    // own: on a laptop's screen the sliders, the background and the text box below still show whole.
    m_list->setObjectName(QStringLiteral("presetList"));
    m_list->setAccessibleName(QStringLiteral("Presets"));
    // Icon mode by itself wraps the items into rows and lets them be dragged about; the wrapping,
    // movement and drag settings below take that back, which leaves one fixed row.
    m_list->setViewMode(QListView::IconMode);
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(false);
    m_list->setIconSize(QSize(thumbnailSide, thumbnailSide));
    m_list->setItemDelegate(new ThumbnailOnly(m_list));
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so that the row's height is the same however many presets there are.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setDragEnabled(false);
    m_list->setToolTip(QStringLiteral("Click a preset to give the picture its look"));
    // With a side of 40 a cell is 48 x 44. The list is then fixed at 44 plus the scroll bar and
    // both frame edges, and is at least 3 x 48 = 144 wide plus the frame, so three presets are in
    // view at the narrowest.
    const QSize grid(thumbnailSide + 8, thumbnailSide + 4);
    m_list->setGridSize(grid);
    const int frame = 2 * m_list->frameWidth();
    const int bar = m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    m_list->setFixedHeight(grid.height() + bar + frame);
    m_list->setMinimumWidth(3 * grid.width() + frame);
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto makeAction = [this](const QString &text, const char *name, const QString &tip) {
        auto *action = m_menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(tip);
        action->setStatusTip(tip);
        return action;
    };
    m_save = makeAction(QStringLiteral("&Save Current as\u2026"), "savePresetAction",
                        QStringLiteral("Keep the settings as they are now as a preset of your own"));
    m_rename = makeAction(QStringLiteral("&Rename\u2026"), "renamePresetAction",
                          QStringLiteral("Give the chosen preset of yours another name"));
    m_delete = makeAction(QStringLiteral("&Delete"), "deletePresetAction",
                          QStringLiteral("Delete the chosen preset of yours"));
    m_menu->addSeparator();
    m_import = makeAction(QStringLiteral("&Import\u2026"), "importPresetAction",
                          QStringLiteral("Add a preset from a .lustrava-preset file"));
    m_export = makeAction(QStringLiteral("&Export\u2026"), "exportPresetAction",
                          QStringLiteral("Write the chosen preset into a .lustrava-preset file"));
    m_menu->setObjectName(QStringLiteral("presetMenu"));
    // A menu keeps its actions' tool tips hidden unless told otherwise, so the tips given in
    // makeAction would not pop up without this.
    m_menu->setToolTipsVisible(true);

    m_menuButton->setObjectName(QStringLiteral("presetMenuButton"));
    // The ellipsis the menu's items end in: more is behind it.
    m_menuButton->setText(QStringLiteral("\u2026"));
    m_menuButton->setAccessibleName(QStringLiteral("Preset actions"));
    m_menuButton->setToolTip(
        QStringLiteral("Save Current as\u2026, Rename\u2026, Delete, Import\u2026, Export\u2026"));
    // A tool button takes the focus by Tab alone by default; this lets a click give it too.
    m_menuButton->setFocusPolicy(Qt::StrongFocus);
    m_menuButton->setAutoRaise(false);
    // Opened on the click (or Space) as a popup, not run in a loop of its own: the window goes on
    // turning as it stays open.
    connect(m_menuButton, &QToolButton::clicked, this,
            [this] { m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))); });

    auto *title = new QLabel(QStringLiteral("Presets"), this);
    title->setObjectName(QStringLiteral("presetTitle"));
    title->setBuddy(m_list);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(4);
    layout->addWidget(title, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_menuButton, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_list, 0, 1, 3, 1);
    // The list spans three rows beside the title and the button. The empty third row takes the
    // spare height, which keeps those two together at the top.
    layout->setRowStretch(2, 1);

    // Applying hangs on the click, not on the selection: clicking the selected preset again
    // applies it again, while moving with the arrow keys or the selection made in reload() changes
    // no picture.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { chosen(item); });
    // Not kept in a member, since the list owns it.
    new ReturnChooses(m_list, [this](QListWidgetItem *item) { chosen(item); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { updateActions(); });

    connect(m_save, &QAction::triggered, this, [this] {
        askName(QStringLiteral("Save Current as Preset"), QStringLiteral("Name of the new preset:"),
                QString(), [this](const QString &name) { saveCurrentAs(name); });
    });
    // The entry is needed just to fill in the dialog. renameSelected() finds the selection again
    // when the name arrives, so no pointer into m_entries is held while the dialog is open.
    connect(m_rename, &QAction::triggered, this, [this] {
        if (const Entry *entry = selected())
            askName(QStringLiteral("Rename Preset"),
                    QStringLiteral("New name of the preset %1:").arg(quoted(entry->preset.name)),
                    entry->preset.name, [this](const QString &name) { renameSelected(name); });
    });
    connect(m_delete, &QAction::triggered, this, [this] {
        const Entry *entry = selected();
        if (!entry || entry->preset.builtIn)
            return;
        auto *box = new QMessageBox(QMessageBox::Question,
                                    QStringLiteral("Delete the preset %1?").arg(quoted(entry->preset.name)),
                                    QStringLiteral("Delete the preset %1?").arg(quoted(entry->preset.name)),
                                    QMessageBox::NoButton, window());
        box->setObjectName(QStringLiteral("deletePresetQuestion"));
        box->setInformativeText(QStringLiteral("It cannot be brought back, unless you exported it."));
        QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        remove->setObjectName(QStringLiteral("confirmDeletePresetButton"));
        // Cancel is the default button, so a stray Return deletes nothing.
        box->setDefaultButton(box->addButton(QMessageBox::Cancel));
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *clicked) {
            if (clicked == remove)
                deleteSelected();
        });
        // Returns at once, with the box modal to the window; the answer comes later through
        // buttonClicked, and the box then deletes itself.
        box->open();
    });
    connect(m_import, &QAction::triggered, this,
            [this] { askFile(false, [this](const QString &path) { importFile(path); }); });
    connect(m_export, &QAction::triggered, this,
            [this] { askFile(true, [this](const QString &path) { exportSelected(path); }); });

    // Must come last: reload() ends in updateActions(), which needs the list and the rename,
    // delete and export actions to exist.
    reload();
}

// Builds the entries and the list anew from the store, so a change has to be in the store before
// this is called. Pointers from selected() and the old items are invalid afterwards. With an empty
// select nothing ends up selected.
void PresetPanel::reload(const QString &select)
{
    m_entries.clear();
    for (const Preset &p : builtInPresetList())
        m_entries.push_back({ p, 0 });
    UserPresets::Listing user = UserPresets::read(m_store);
    m_problems = user.problems;
    for (UserPresets::Stored &stored : user.presets)
        m_entries.push_back({ std::move(stored.preset), stored.number });

    // The entries are complete before the first item is made, because selecting an item below
    // fires itemSelectionChanged, and updateActions() then looks its entry up.
    m_list->clear();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Preset &p = m_entries[i].preset;
        auto *item = new QListWidgetItem(thumbnail(p), p.name, m_list);
        // The item's index in m_entries. The two are rebuilt together here, so neither may be
        // reordered or shortened alone.
        item->setData(Qt::UserRole, qulonglong(i));
        item->setToolTip(summary(p));
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        if (!select.isEmpty() && samePresetName(p.name, select)) {
            m_list->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    // Needed besides the selection signal, which does not fire when nothing was selected before or
    // after, as on the first load.
    updateActions();
}

void PresetPanel::showPicture(const ImageRef &picture, const ImageRef &source)
{
    // Compares which picture it is, so a repeated call for the same one costs nothing, whatever
    // source it brings.
    if (!picture || picture == m_pictureOf)
        return;
    m_pictureOf = picture;
    // Shrunk once here, so that the composite made for each preset starts from a small bitmap.
    m_picture = thumbnailPicture(source ? *source : *picture, thumbnailSide);
    // Icons are replaced in place instead of calling reload(), which keeps the selection and the
    // scroll position and leaves the store unread.
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        item->setIcon(thumbnail(m_entries[item->data(Qt::UserRole).toULongLong()].preset));
    }
}

// Before the first showPicture() m_picture is null, and the icon is a transparent square.
QIcon PresetPanel::thumbnail(const Preset &preset) const
{
    return QIcon(QPixmap::fromImage(presetThumbnail(m_picture, preset, thumbnailSide)));
}

// Returns a copy, which stays good after a later reload().
std::optional<Preset> PresetPanel::preset(const QString &name) const
{
    for (const Entry &entry : m_entries)
        if (samePresetName(entry.preset.name, name))
            return entry.preset;
    return std::nullopt;
}

// Points into m_entries, so it must not be used after a reload(). Null when nothing is selected;
// callers check for that.
const PresetPanel::Entry *PresetPanel::selected() const
{
    const QList<QListWidgetItem *> items = m_list->selectedItems();
    if (items.isEmpty())
        return nullptr;
    return &m_entries[items.front()->data(Qt::UserRole).toULongLong()];
}

void PresetPanel::updateActions()
{
    const Entry *entry = selected();
    // Built-in presets can be exported but not renamed or deleted.
    const bool yours = entry && !entry->preset.builtIn;
    m_rename->setEnabled(yours);
    m_delete->setEnabled(yours);
    m_export->setEnabled(entry != nullptr);
}

// Works from the item it is given, not from the selection.
void PresetPanel::chosen(QListWidgetItem *item)
{
    if (item)
        m_hooks.apply(m_entries[item->data(Qt::UserRole).toULongLong()].preset.name);
}

// except is the number of a stored preset to leave out, so that one being renamed does not clash
// with itself. Built-in entries share the number 0 and are tested by their flag, so their names
// count as taken whatever except is.
bool PresetPanel::nameTaken(const QString &name, int except) const
{
    for (const Entry &entry : m_entries)
        if ((entry.preset.builtIn || entry.number != except) && samePresetName(entry.preset.name, name))
            return true;
    return false;
}

// Checks the form of the name before looking for a clash, so the user gets one message at most.
bool PresetPanel::nameUsable(const QString &name, int except)
{
    if (const QString problem = presetNameProblem(name); !problem.isEmpty()) {
        m_hooks.alert(problem, QString());
        return false;
    }
    if (nameTaken(name, except)) {
        m_hooks.alert(QStringLiteral("There is a preset called %1 already.").arg(quoted(name.trimmed())),
                      QStringLiteral("Choose another name."));
        return false;
    }
    return true;
}

void PresetPanel::saveCurrentAs(const QString &name)
{
    if (!nameUsable(name))
        return;
    Preset preset;
    preset.name = name.trimmed();
    // Taken at the moment the name is accepted, not when the menu item was chosen.
    preset.values = m_hooks.current();
    UserPresets::add(m_store, preset);
    m_hooks.saved();
    // Selects the new preset without applying it; its values are the window's own already.
    reload(preset.name);
}

void PresetPanel::renameSelected(const QString &name)
{
    const Entry *entry = selected();
    // The name is checked last, so no message about it appears when there is nothing to rename.
    if (!entry || entry->preset.builtIn || !nameUsable(name, entry->number))
        return;
    UserPresets::rename(m_store, entry->number, name);
    m_hooks.saved();
    reload(name.trimmed());
}

void PresetPanel::deleteSelected()
{
    const Entry *entry = selected();
    if (!entry || entry->preset.builtIn)
        return;
    UserPresets::remove(m_store, entry->number);
    m_hooks.saved();
    // No name is passed, so nothing is selected and Rename, Delete and Export go grey until
    // another preset is chosen.
    reload();
}

void PresetPanel::importFile(const QString &path)
{
    Result<Preset> read = PresetFile::read(path);
    // A file that cannot be read leaves the store and the list as they were.
    if (!read) {
        m_hooks.alert(QStringLiteral("The preset was not imported."), read.reason());
        return;
    }
    Preset preset = std::move(read).value();
    // A name in use gets a number, so that importing never replaces a preset.
    const QString base = preset.name;
    // Each try starts from base again: with Gloss and Gloss 2 in use the result is Gloss 3, not
    // Gloss 2 3. A long base is cut eight characters below the limit, which leaves room for the
    // space and up to seven digits.
    for (int n = 2; nameTaken(preset.name); ++n)
        preset.name = QStringLiteral("%1 %2").arg(base.left(maxPresetNameLength - 8)).arg(n);
    UserPresets::add(m_store, preset);
    m_hooks.saved();
    reload(preset.name);
}

// Changes nothing in the store, so neither the saved hook nor reload() is called.
void PresetPanel::exportSelected(const QString &path)
{
    const Entry *entry = selected();
    if (!entry)
        return;
    if (const Status written = PresetFile::write(path, entry->preset); !written)
        m_hooks.alert(QStringLiteral("The preset was not exported."), written.reason());
}

// done runs when the dialog is accepted, with the text as typed; cancelling calls nothing. The
// panel is the connection's context, so done is not called once the panel is gone.
void PresetPanel::askName(const QString &title, const QString &label, const QString &start,
                          std::function<void(const QString &)> done)
{
    auto *dialog = new QInputDialog(window());
    dialog->setObjectName(QStringLiteral("presetNameDialog"));
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setTextValue(start);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QInputDialog::textValueSelected, this, std::move(done));
    dialog->open();
}

void PresetPanel::askFile(bool saving, std::function<void(const QString &)> done)
{
    const Entry *entry = selected();
    // Exporting needs a chosen preset for its suggested file name; importing goes ahead without
    // one.
    if (saving && !entry)
        return;
    auto *dialog = new QFileDialog(
        window(), saving ? QStringLiteral("Export Preset") : QStringLiteral("Import Preset"));
    dialog->setObjectName(QStringLiteral("presetFileDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(fileFilter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (saving) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // Added when the user types a name without an extension.
        dialog->setDefaultSuffix(QLatin1String(PresetFile::extension));
        // A name with a slash in it is no file name.
        dialog->selectFile(QString(entry->preset.name).replace(QLatin1Char('/'), QLatin1Char('-'))
                           + QLatin1Char('.') + QLatin1String(PresetFile::extension));
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    connect(dialog, &QFileDialog::fileSelected, this, std::move(done));
    dialog->open();
}

} // namespace lustrava
