/*
 * Checks both forms of the controller's alert: with a parent it comes up as a window-modal sheet
 * and the call returns at once, without one the call blocks until the box is answered. The sheet
 * can therefore be inspected after the call, while the blocking box has to be inspected from a
 * timer queued beforehand. buttonTexts() serves both tests by turning a box's buttons into labels
 * that can be compared.
 */
#include "LaunchFixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class AlertTest : public LaunchFixture
{
};

QStringList buttonTexts(const QMessageBox &box)
{
    QStringList texts;
    for (QAbstractButton *button : box.buttons())
        texts << button->text();
    return texts;
}

} // namespace

TEST_F(AlertTest, WithAParentItIsASheetAndReturnsAtOnce)
{
    launch(false);
    controller().doAlert(QStringLiteral("The image could not be trimmed."), QStringLiteral("<b>as is</b>"),
                         ui.window.get(), AlertStyle::Critical);
    auto *sheet = ui.window->findChild<QMessageBox *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->text(), QStringLiteral("The image could not be trimmed."));
    EXPECT_EQ(sheet->informativeText(), QStringLiteral("<b>as is</b>"));
    EXPECT_EQ(sheet->textFormat(), Qt::PlainText);
    EXPECT_EQ(buttonTexts(*sheet), QStringList { QStringLiteral("OK") });
    EXPECT_NE(sheet->icon(), QMessageBox::Critical); // the style is not applied to sheets
    sheet->buttons().front()->click();
}

TEST_F(AlertTest, WithoutAParentItBlocksUntilOKAndUsesTheStyle)
{
    struct Case
    {
        AlertStyle style;
        QMessageBox::Icon icon;
    };
    const Case cases[] = { { AlertStyle::Warning, QMessageBox::Warning },
                           { AlertStyle::Informational, QMessageBox::Information },
                           { AlertStyle::Critical, QMessageBox::Critical } };
    launch(false);
    for (const Case &c : cases) {
        // The starting values match none of the expected ones, so a box that was never seen fails
        // the checks below.
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        Qt::WindowModality seenModality = Qt::NonModal;
        QStringList seenButtons;
        bool answered = false;
        // Queued before doAlert() because that call returns only after the answer; the lambda runs
        // in the event loop the box spins meanwhile.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seenIcon = box->icon();
            seenModality = box->windowModality();
            seenButtons = buttonTexts(*box);
            answered = true;
            // Clicked last, since the click ends the blocking call and the box must be read while
            // it is still up.
            box->buttons().front()->click();
        });
        controller().doAlert(QStringLiteral("Message"), QStringLiteral("Details"), nullptr, c.style);
        EXPECT_TRUE(answered); // it returned only after the answer
        EXPECT_EQ(seenIcon, c.icon);
        EXPECT_EQ(seenModality, Qt::ApplicationModal);
        EXPECT_EQ(seenButtons, QStringList { QStringLiteral("OK") });
    }
}
