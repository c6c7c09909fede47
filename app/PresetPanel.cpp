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
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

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
            item->setSelected(true);
            m_choose(item);
        }
        return true;
    }

private:
    QListWidget *m_list;
    std::function<void(QListWidgetItem *)> m_choose;
};

// What a preset's button says when the pointer rests on it: its values.
QString summary(const Preset &preset)
{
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
    : QGroupBox(QStringLiteral("Presets"), parent), m_store(store), m_hooks(std::move(hooks)),
      m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("presetGroup"));
    m_list->setObjectName(QStringLiteral("presetList"));
    m_list->setAccessibleName(QStringLiteral("Presets"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(thumbnailSide, thumbnailSide));
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWrapping(true);
    m_list->setWordWrap(true);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setDragEnabled(false);
    m_list->setToolTip(QStringLiteral("Click a preset to give the picture its look"));
    const int lineHeight = m_list->fontMetrics().height();
    const QSize grid(thumbnailSide + 24, thumbnailSide + 2 * lineHeight + 10);
    m_list->setGridSize(grid);
    // Two rows show; more scroll.
    const int frame = 2 * m_list->frameWidth();
    m_list->setFixedHeight(2 * grid.height() + frame + 4);
    m_list->setMinimumWidth(3 * grid.width() + frame
                            + m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list) + 4);

    auto makeButton = [this](const QString &text, const char *name, const QString &tip) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        return button;
    };
    m_save = makeButton(QStringLiteral("Save Current as\u2026"), "savePresetButton",
                        QStringLiteral("Keep the settings as they are now as a preset of your own"));
    m_rename = makeButton(QStringLiteral("Rename\u2026"), "renamePresetButton",
                          QStringLiteral("Give the chosen preset of yours another name"));
    m_delete = makeButton(QStringLiteral("Delete"), "deletePresetButton",
                          QStringLiteral("Delete the chosen preset of yours"));
    m_import = makeButton(QStringLiteral("Import\u2026"), "importPresetButton",
                          QStringLiteral("Add a preset from a .lustrava-preset file"));
    m_export = makeButton(QStringLiteral("Export\u2026"), "exportPresetButton",
                          QStringLiteral("Write the chosen preset into a .lustrava-preset file"));

    auto *buttons = new QGridLayout;
    buttons->setHorizontalSpacing(6);
    buttons->setVerticalSpacing(6);
    buttons->addWidget(m_save, 0, 0, 1, 2);
    buttons->addWidget(m_rename, 0, 2);
    buttons->addWidget(m_import, 1, 0);
    buttons->addWidget(m_export, 1, 1);
    buttons->addWidget(m_delete, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { chosen(item); });
    new ReturnChooses(m_list, [this](QListWidgetItem *item) { chosen(item); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });

    connect(m_save, &QPushButton::clicked, this, [this] {
        askName(QStringLiteral("Save Current as Preset"), QStringLiteral("Name of the new preset:"),
                QString(), [this](const QString &name) { saveCurrentAs(name); });
    });
    connect(m_rename, &QPushButton::clicked, this, [this] {
        if (const Entry *entry = selected())
            askName(QStringLiteral("Rename Preset"),
                    QStringLiteral("New name of the preset %1:").arg(quoted(entry->preset.name)),
                    entry->preset.name, [this](const QString &name) { renameSelected(name); });
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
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
        box->setDefaultButton(box->addButton(QMessageBox::Cancel));
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *clicked) {
            if (clicked == remove)
                deleteSelected();
        });
        box->open();
    });
    connect(m_import, &QPushButton::clicked, this,
            [this] { askFile(false, [this](const QString &path) { importFile(path); }); });
    connect(m_export, &QPushButton::clicked, this,
            [this] { askFile(true, [this](const QString &path) { exportSelected(path); }); });

    reload();
}

void PresetPanel::reload(const QString &select)
{
    m_entries.clear();
    for (const Preset &p : builtInPresetList())
        m_entries.push_back({ p, 0 });
    UserPresets::Listing user = UserPresets::read(m_store);
    m_problems = user.problems;
    for (UserPresets::Stored &stored : user.presets)
        m_entries.push_back({ std::move(stored.preset), stored.number });

    m_list->clear();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Preset &p = m_entries[i].preset;
        auto *item = new QListWidgetItem(thumbnail(p), p.name, m_list);
        item->setData(Qt::UserRole, qulonglong(i));
        item->setToolTip(summary(p));
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        if (!select.isEmpty() && samePresetName(p.name, select)) {
            m_list->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    updateButtons();
}

void PresetPanel::showPicture(const ImageRef &picture, const ImageRef &source)
{
    if (!picture || picture == m_pictureOf)
        return;
    m_pictureOf = picture;
    m_picture = thumbnailPicture(source ? *source : *picture, thumbnailSide);
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        item->setIcon(thumbnail(m_entries[item->data(Qt::UserRole).toULongLong()].preset));
    }
}

QIcon PresetPanel::thumbnail(const Preset &preset) const
{
    return QIcon(QPixmap::fromImage(presetThumbnail(m_picture, preset, thumbnailSide)));
}

std::optional<Preset> PresetPanel::preset(const QString &name) const
{
    for (const Entry &entry : m_entries)
        if (samePresetName(entry.preset.name, name))
            return entry.preset;
    return std::nullopt;
}

const PresetPanel::Entry *PresetPanel::selected() const
{
    const QList<QListWidgetItem *> items = m_list->selectedItems();
    if (items.isEmpty())
        return nullptr;
    return &m_entries[items.front()->data(Qt::UserRole).toULongLong()];
}

void PresetPanel::updateButtons()
{
    const Entry *entry = selected();
    const bool yours = entry && !entry->preset.builtIn;
    m_rename->setEnabled(yours);
    m_delete->setEnabled(yours);
    m_export->setEnabled(entry != nullptr);
}

void PresetPanel::chosen(QListWidgetItem *item)
{
    if (item)
        m_hooks.apply(m_entries[item->data(Qt::UserRole).toULongLong()].preset.name);
}

bool PresetPanel::nameTaken(const QString &name, int except) const
{
    for (const Entry &entry : m_entries)
        if ((entry.preset.builtIn || entry.number != except) && samePresetName(entry.preset.name, name))
            return true;
    return false;
}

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
    preset.values = m_hooks.current();
    UserPresets::add(m_store, preset);
    m_hooks.saved();
    reload(preset.name);
}

void PresetPanel::renameSelected(const QString &name)
{
    const Entry *entry = selected();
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
    reload();
}

void PresetPanel::importFile(const QString &path)
{
    Result<Preset> read = PresetFile::read(path);
    if (!read) {
        m_hooks.alert(QStringLiteral("The preset was not imported."), read.reason());
        return;
    }
    Preset preset = std::move(read).value();
    // A name in use gets a number, so that importing never replaces a preset.
    const QString base = preset.name;
    for (int n = 2; nameTaken(preset.name); ++n)
        preset.name = QStringLiteral("%1 %2").arg(base.left(maxPresetNameLength - 8)).arg(n);
    UserPresets::add(m_store, preset);
    m_hooks.saved();
    reload(preset.name);
}

void PresetPanel::exportSelected(const QString &path)
{
    const Entry *entry = selected();
    if (!entry)
        return;
    if (const Status written = PresetFile::write(path, entry->preset); !written)
        m_hooks.alert(QStringLiteral("The preset was not exported."), written.reason());
}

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
