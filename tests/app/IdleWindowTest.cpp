// An idle window does nothing: once it has settled, the event loop delivers no event at all (no layout
// request, timer or paint), also after a resize, a move to a screen of another pixel ratio and a change
// of style and palette. The window runs in a process of its own with two offscreen screens.
#include "ScreenCase.h"

#include "app/ApplicationMain.h"
#include "app/MainInterface.h"

#include <QApplication>
#include <QEventLoop>
#include <QMap>
#include <QMetaEnum>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

const char *const innerFlag = "LUSTRAVA_IDLE_WINDOW_CASE";

// Every event the main thread delivers, by type and receiver, except those of the objects left out.
class EventCounter : public QObject
{
public:
    explicit EventCounter(QList<const QObject *> leftOut) : m_leftOut(std::move(leftOut))
    {
        qApp->installEventFilter(this);
    }
    ~EventCounter() override { qApp->removeEventFilter(this); }

    int count = 0;
    QStringList first; // the first few, to say what they were

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_leftOut.contains(watched))
            return false;
        if (++count <= 8)
            first << QStringLiteral("%1 to %2 \"%3\"")
                         .arg(QString::fromLatin1(
                                  QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type())),
                              QString::fromLatin1(watched->metaObject()->className()), watched->objectName());
        return false;
    }

private:
    QList<const QObject *> m_leftOut;
};

// Runs the event loop for a while as an idle application runs it: blocked in the dispatcher until
// something is due.
void runLoopFor(int milliseconds, QTimer &end)
{
    QEventLoop loop;
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    end.setSingleShot(true);
    end.start(milliseconds);
    loop.exec();
}

// What the window does in two seconds of idling once it has settled: it has spent a second and a half
// without an event (a few tries, so that a slow machine's last one-off timer, a settings write for
// one, is not taken for idling work; a loop never settles).
void expectIdle(const MainInterface &ui, const char *when)
{
    QTimer end;
    const QList<const QObject *> leftOut = { &end };
    for (int tries = 0; tries < 4; ++tries) {
        EventCounter settling(leftOut);
        runLoopFor(1500, end);
        if (settling.count == 0)
            break;
    }
    EventCounter counter(leftOut);
    runLoopFor(2000, end);
    EXPECT_EQ(counter.count, 0) << when
                                << ", the first: " << counter.first.join(QStringLiteral("; ")).toStdString();
}

} // namespace

TEST(IdleWindow, SettledWindowDeliversNoEventsAfterResizeScreenAndThemeChanges)
{
    QTemporaryDir dir;
    expectInnerCasePasses("IdleWindowCase.*",
                          { { "QT_QPA_PLATFORM", offscreenWithScreens(dir, R"({ "screens": [
        { "name": "plain", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96 },
        { "name": "sharp", "x": 1920, "y": 0, "width": 3840, "height": 2160, "logicalDpi": 96,
          "logicalBaseDpi": 96 } ] })") },
                            { "QT_SCREEN_SCALE_FACTORS", "plain=1;sharp=2" },
                            { innerFlag, "idle" } },
                          "two screens");
}

TEST(IdleWindowCase, Check)
{
    if (qgetenv(innerFlag) != "idle")
        GTEST_SKIP() << "run by IdleWindow with two screens";
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    QTemporaryDir dir;
    MainInterface ui = loadMainInterface(dir.filePath("lustrava.conf"));
    launchWindow(ui, {});
    // The sample text's one-off timer is cleared now: on a slow machine its 15 seconds would end inside
    // a measurement, and what clearing the text does is not idling work.
    if (QTimer *sample = ui.controller->clearTextTimer)
        sample->start(0);
    expectIdle(ui, "launched");

    ui.window->resize(ui.window->size() + QSize(160, 90));
    expectIdle(ui, "resized");

    ui.window->windowHandle()->setScreen(screens[1]);
    ASSERT_EQ(ui.window->devicePixelRatioF(), 2.0);
    expectIdle(ui, "moved to a screen of ratio 2");

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette dark(QColor(45, 45, 48));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    QApplication::setFont(font);
    expectIdle(ui, "in a dark Fusion theme with a larger font");
}
