/*
 * Shows a one-button message in one of two ways, picked by whether a parent window is given. Both
 * share fill for text and button. The sheet lives on the heap and outlasts the call, while the
 * other box sits on the stack and blocks in exec until it is closed.
 */
#include "Alert.h"

#include <QApplication>
#include <QMessageBox>

namespace lustrava {

namespace {

QMessageBox::Icon iconFor(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Warning:
        return QMessageBox::Warning;
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    case AlertStyle::Informational:
        break;
    }
    // Informational lands here, and so does a number outside the enum's values.
    return QMessageBox::Information;
}

void fill(QMessageBox &box, const QString &message, const QString &informative)
{
    // Shown as given: no markup is interpreted.
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(informative);
    box.setStandardButtons(QMessageBox::NoButton);
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
}

} // namespace

QMessageBox *runAlert(const QString &message, const QString &informative, QWidget *parentWindow,
                      AlertStyle style)
{
    QApplication::beep();
    if (parentWindow) {
        auto *sheet = new QMessageBox(parentWindow);
        fill(*sheet, message, informative);
        // The default style: the application's own icon, as the platform's alerts show it.
        const QIcon icon = QApplication::windowIcon();
        // The style argument plays no part on this path; without a window icon the sheet shows
        // none.
        if (!icon.isNull())
            sheet->setIconPixmap(icon.pixmap(64, 64));
        // The returned pointer dangles once the sheet has closed.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
        return sheet;
    }
    QMessageBox box;
    fill(box, message, informative);
    box.setIcon(iconFor(style));
    box.exec();
    return nullptr;
}

} // namespace lustrava
