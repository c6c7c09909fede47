/*
 * Builds the help as one HTML string and shows it in a dialog that is hidden rather than
 * destroyed. The text mixes fixed prose with rows drawn from the settings table, the built-in
 * presets and the actions found on the main window. It is put together once, in the dialog's
 * constructor, so actions added to the window after that do not appear in it. showHelpWindow finds
 * the dialog among the window's children or makes it there, and the window owns it. A click on the
 * link in the text leaves the dialog as a signal, for the creator to connect.
 */
#include "HelpWindow.h"

#include "render/Presets.h"
#include "render/ReflectionSettings.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace lustrava {

namespace {

// Passes the length along because a string_view need not end in a null character.
QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Only the key is escaped here. The second argument goes in as HTML, so callers escape plain text
// themselves and may use markup.
QString row(const QString &key, const QString &what)
{
    // The two-argument form of arg fills both places in one pass, so a "%2" inside the key would
    // stay as it is.
    return QStringLiteral("<tr><td style='padding-right:16px'><b>%1</b></td><td>%2</td></tr>")
        .arg(key.toHtmlEscaped(), what);
}

// Every action of the window and of its widgets that has a shortcut, each once, in menu order.
QString shortcutRows(const QWidget &window)
{
    // An action is found only if it was added to some widget, such as a menu; being a child of the
    // window is not enough.
    QList<QAction *> actions = window.actions();
    for (const QWidget *widget : window.findChildren<QWidget *>())
        actions += widget->actions();
    QString rows;
    QList<QAction *> seen;
    for (QAction *action : actions) {
        // One action may sit on several widgets, for instance in a menu and on the window itself;
        // the first find settles its place in the table.
        if (seen.contains(action) || action->shortcut().isEmpty())
            continue;
        seen.append(action);
        // The tooltip names what a button's letter or icon stands for ("Bold (Ctrl+B)"); a menu item's
        // is its text.
        QString text = action->toolTip().section(QStringLiteral(" ("), 0, 0);
        // Plain menu text carries marks that have no place in a table: "&Open…" becomes "Open".
        if (text.isEmpty())
            text = action->text();
        text.remove(QLatin1Char('&'));
        text.remove(QChar(0x2026)); // the ellipsis of a menu item that asks for more
        // shortcut() is the first of an action's shortcuts, so a second key for the same action
        // works but is not listed.
        rows += row(action->shortcut().toString(QKeySequence::NativeText), text.toHtmlEscaped());
    }
    return rows;
}

} // namespace

QString HelpWindow::helpHtml(const QWidget &window, const QString &settingsPath)
{
    QStringList sliders, options;
    // One pass over the settings fills both lists: every setting gives a row for the command-line
    // table, while only Float settings join the sentence about the sliders. A Float labelled
    // "Size" that runs from 0 to 0.5 adds "Size (0 to 0.5)". These entries are still plain text;
    // they are escaped once, after joining.
    for (const ReflectionSetting &setting : reflectionSettings) {
        options += row(fromView(setting.cliFlag), fromView(setting.label).toHtmlEscaped());
        if (setting.type == SettingType::Float)
            sliders += QStringLiteral("%1 (%2 to %3)")
                           .arg(fromView(setting.label))
                           .arg(double(setting.minimum))
                           .arg(double(setting.maximum));
    }

    QString html = QStringLiteral("<h2>Lustrava</h2><p>Lustrava gives a picture, or a line of styled text, "
                                  "a glossy reflection, as if it stood on a polished surface.</p>");

    html += QStringLiteral("<h3>The controls</h3><ul>");
    html += QStringLiteral("<li><b>The picture</b>: open a photo with File ▸ Open…, paste one or drop one on "
                           "the window. The preview on the left shows it with its reflection.</li>");
    // arg works on this literal alone, before += appends it, so a percent sign in the HTML
    // gathered so far is never taken for a placeholder.
    html += QStringLiteral("<li><b>The sliders</b> shape the reflection: %1. The field beside each slider "
                           "takes an exact number; press Return to use it.</li>")
                .arg(sliders.join(QStringLiteral(", ")).toHtmlEscaped());
    QStringList looks;
    for (const BuiltInPreset &look : builtInPresets)
        looks += fromView(look.name);
    html += QStringLiteral(
                "<li><b>Presets</b>, above the sliders, show the picture in each look (%1): a click, "
                "or Return, gives it that look. <b>Save Current as…</b> keeps the settings as a "
                "preset of yours; <b>Rename…</b> and <b>Delete</b> change yours; <b>Export…</b> "
                "and <b>Import…</b> write and read one as a <code>.lustrava-preset</code> "
                "file.</li>")
                .arg(looks.join(QStringLiteral(", ")).toHtmlEscaped());
    html += QStringLiteral("<li><b>Reset</b> puts every setting back to its default (your presets "
                           "stay).</li>");
    html += QStringLiteral("<li><b>Background colour</b> fills behind the picture with the viewer's colour; "
                           "<b>Background…</b> chooses that colour and <b>Clear</b> makes it "
                           "transparent.</li>");
    html
        += QStringLiteral("<li><b>The text box</b>: type and style text with the bar above it (font, size, "
                          "bold, italic, underline, colour, alignment), then press <b>Image Text</b> to make "
                          "it the picture. The sample text at the start goes away after 15 seconds; a "
                          "click into it selects it, so that what you type replaces it.</li>");
    html += QStringLiteral(
        "<li><b>The viewer's bar</b>: <b>Tool</b> chooses what dragging in the preview "
        "does (it acts on the view only, and the next change of a setting drops it); "
        "<b>Zoom</b> zooms the view; <b>Before</b> shows the picture without its reflection "
        "while it is on; <b>Drag</b> drags the full-size picture into "
        "another program or a folder.</li>");
    html += QStringLiteral("<li><b>Saving</b>: File ▸ Save… writes the full-size picture; Edit ▸ Copy puts "
                           "it on the clipboard; File ▸ Open in Image Viewer hands it to the desktop's "
                           "viewer.</li></ul>");

    html += QStringLiteral("<h3>The keyboard</h3><table>");
    // These keys are handled by widgets or belong to no listed action, so shortcutRows cannot
    // supply them; a change in their behaviour has to be written here by hand.
    html += row(QStringLiteral("Tab, Shift+Tab"),
                QStringLiteral("the next or the previous control (out of the text box too)"));
    html += row(QStringLiteral("Space"),
                QStringLiteral("presses the button, or ticks the box, that has "
                               "the focus"));
    html += row(QStringLiteral("Arrows, Page Up, Page Down, Home, End"),
                QStringLiteral("move the slider that has the focus"));
    html += row(QStringLiteral("Return"), QStringLiteral("uses the number typed into a field"));
    html += row(QStringLiteral("\\ (held)"),
                QStringLiteral("shows the picture without its reflection, at the same zoom and place, "
                               "until it is released (in the text box and the fields it types a "
                               "backslash)"));
    html += row(QStringLiteral("Ctrl+Tab"), QStringLiteral("types a tab into the text"));
    html += row(QStringLiteral("Alt and the underlined letter"), QStringLiteral("opens a menu"));
    html += row(QStringLiteral("Esc"), QStringLiteral("closes this window"));
    // The actions are read at this moment, so the window's menus and shortcuts must be complete
    // before the help is first made.
    html += QStringLiteral("</table><h3>Shortcuts</h3><table>") + shortcutRows(window)
        + QStringLiteral("</table>");

    // The path in use comes from the caller, while the two general locations are fixed text:
    // moving the settings file means changing this paragraph too.
    html += QStringLiteral("<h3>Settings</h3><p>Lustrava keeps the reflection settings and the other values "
                           "it remembers in <code>%1</code>: that is "
                           "<code>$XDG_CONFIG_HOME/lustrava/lustrava.conf</code>, or "
                           "<code>~/.config/lustrava/lustrava.conf</code> where XDG_CONFIG_HOME is not set. "
                           "Reset removes them.</p>")
                .arg(settingsPath.toHtmlEscaped());

    html += QStringLiteral("<h3>The renderer</h3><p><code>lustrava-render</code> gives pictures the same "
                           "reflection from the command line, without a window, for instance "
                           "<code>lustrava-render photo.jpg -o photo-reflection.png</code>. With "
                           "<code>--settings</code> it starts from the settings above, with "
                           "<code>--preset NAME</code> from a preset; its options carry the sliders' "
                           "values:</p><table>")
        + options.join(QString())
        + QStringLiteral(
                "</table><p><code>lustrava-render --help</code> and <code>man lustrava-render</code> "
                "tell the rest.</p>");

    // The href is a mere marker, not an address; clicking it only raises the browser's
    // anchorClicked.
    html += QStringLiteral("<p><a href='online-help'>Online help</a></p>");
    return html;
}

// The main window is the parent, which ties the dialog's lifetime to it and lets showHelpWindow
// find it again.
HelpWindow::HelpWindow(QMainWindow &window, const QString &settingsPath) : QDialog(&window)
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Lustrava Help"));
    resize(620, 640);
    auto *layout = new QVBoxLayout(this);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpText"));
    // Without this the browser would try to load "online-help" as a document in place of the help.
    // The click is still reported.
    m_browser->setOpenLinks(false);
    m_browser->setHtml(helpHtml(window, settingsPath));
    // The clicked URL is ignored, so any further link put into the text would ask for the online
    // help as well.
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this] { emit onlineHelpRequested(); });
    layout->addWidget(m_browser);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role. Hiding keeps the dialog, with its text and scroll
    // position, for the next request.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    layout->addWidget(buttons);
}

HelpWindow &showHelpWindow(QMainWindow &window, const QString &settingsPath)
{
    // An empty name matches any object name, so the type alone decides. With a window found,
    // settingsPath goes unused.
    auto *help = window.findChild<HelpWindow *>(QString(), Qt::FindDirectChildrenOnly);
    if (!help)
        help = new HelpWindow(window, settingsPath);
    // Showing comes first, since a hidden window cannot be activated. For one that is already
    // open, raise and activateWindow bring it out from behind others.
    help->show();
    help->raise();
    help->activateWindow();
    // With the focus in the text, the arrow and page keys scroll it at once.
    help->browser()->setFocus();
    return *help;
}

} // namespace lustrava
