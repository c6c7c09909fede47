// The window's title names the current picture: the built-in one, a dropped or opened file, imaged
// text, a pasted picture; a picture that cannot be opened leaves it as it was.
#include "LaunchFixture.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QUrl>
#include <QWindow>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class WindowTitle : public LaunchFixture
{
protected:
    void SetUp() override
    {
        m_savedTemp = qgetenv("TMPDIR");
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("temp")));
        qputenv("TMPDIR", QFile::encodeName(m_dir.filePath(QStringLiteral("temp"))));
    }
    void TearDown() override
    {
        close();
        qputenv("TMPDIR", m_savedTemp);
    }

    // Drops the file on the window as a file manager does.
    void drop(const QString &path)
    {
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(path) });
        const QPoint at = ui.window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ui.window.get(), &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ui.window.get(), &dropped);
    }

    QString picture(const QString &name, const char *format)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    // What the window system is given to show.
    QString shownTitle() { return ui.window->windowHandle()->title(); }

    QByteArray m_savedTemp;
};

} // namespace

TEST_F(WindowTitle, NamesTheCurrentPicture)
{
    launch();
    EXPECT_EQ(shownTitle(), QStringLiteral("Stripes \u2014 Lustrava"));

    drop(picture("beach.jpg", "JPEG"));
    EXPECT_EQ(shownTitle(), QStringLiteral("beach.jpg \u2014 Lustrava"));

    // Not a picture: the alert says so and the title still names the picture shown.
    QFile broken(m_dir.filePath("notes [*].png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no picture here");
    broken.close();
    drop(broken.fileName());
    EXPECT_EQ(takeAlerts().size(), 1);
    EXPECT_EQ(shownTitle(), QStringLiteral("beach.jpg \u2014 Lustrava"));

    // A name with the modified mark's brackets shows them as they are.
    drop(picture("shore [*].png", "PNG"));
    EXPECT_EQ(shownTitle(), QStringLiteral("shore [*].png \u2014 Lustrava"));

    // Imaged text.
    controller().clearTextTimerAction(controller().clearTextTimer);
    QTextEdit *text = controller().textView;
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, QStringLiteral("Hello"));
    QTest::mouseClick(ui.window->ui.imageTextButton, Qt::LeftButton);
    EXPECT_TRUE(takeAlerts().isEmpty());
    EXPECT_EQ(shownTitle(), QStringLiteral("Text \u2014 Lustrava"));

    // A file opened after it.
    ASSERT_TRUE(controller().openFile(picture("harbour.png", "PNG")));
    EXPECT_EQ(shownTitle(), QStringLiteral("harbour.png \u2014 Lustrava"));
}
