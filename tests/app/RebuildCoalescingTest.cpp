#include "LaunchFixture.h"
#include "SliderHandle.h"

#include "app/RebuildCoalescer.h"
#include "app/SettingValues.h"

#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <vector>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Presses the handle, moves it by step pixels `moves` times along the slider and lets go, all
// without the event loop turning, as a quick drag arrives between two turns.
void dragHandle(QSlider &slider, int step, int moves)
{
    QPoint at = handleCentre(slider);
    const QPoint delta = slider.orientation() == Qt::Horizontal ? QPoint(step, 0) : QPoint(0, -step);
    QTest::mousePress(&slider, Qt::LeftButton, {}, at);
    for (int i = 0; i < moves; ++i) {
        at += delta;
        QTest::mouseMove(&slider, at);
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at);
}

// A bare slider whose rebuilds are counted, with the value each one saw.
struct CountedSlider
{
    QSlider slider { Qt::Horizontal };
    RebuildCoalescer coalescer;
    std::vector<int> rebuiltWith;

    CountedSlider()
    {
        slider.setRange(0, 1000);
        slider.setSingleStep(10);
        slider.setPageStep(100);
        slider.resize(400, 30);
        slider.show();
        coalescer.watch(&slider);
        QObject::connect(&slider, &QSlider::valueChanged, &coalescer, [this] {
            coalescer.request(&slider, [this] { rebuiltWith.push_back(slider.value()); });
        });
    }
};

class RebuildCoalescingTest : public LaunchFixture
{
};

} // namespace

TEST(RebuildCoalescer, TheUsersMovesInOneTurnGiveOneRebuildWithTheLastValue)
{
    struct Case
    {
        const char *name;
        std::function<void(QSlider &)> input;
    };
    const Case cases[] = {
        { "drag",
          [](QSlider &s) {
              dragHandle(s, 9, 12);
          } },
        { "keys",
          [](QSlider &s) {
              for (int i = 0; i < 7; ++i)
                  QTest::keyClick(&s, Qt::Key_Right);
              QTest::keyClick(&s, Qt::Key_PageUp);
              QTest::keyClick(&s, Qt::Key_Left);
          } },
        { "clicks on the groove",
          [](QSlider &s) {
              for (int i = 0; i < 3; ++i)
                  QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(s.width() - 4, s.height() / 2));
          } },
    };
    for (const Case &c : cases) {
        CountedSlider counted;
        counted.slider.setValue(300);
        counted.rebuiltWith.clear();
        c.input(counted.slider);
        const int last = counted.slider.value();
        EXPECT_NE(last, 300) << c.name;
        EXPECT_TRUE(counted.rebuiltWith.empty()) << c.name;
        QCoreApplication::processEvents();
        EXPECT_EQ(counted.rebuiltWith, std::vector<int>({ last })) << c.name;
        // Nothing more is left queued.
        QCoreApplication::processEvents();
        EXPECT_EQ(counted.rebuiltWith.size(), 1u) << c.name;
    }
}

TEST(RebuildCoalescer, ADragOverManyTurnsRebuildsAtMostOnceATurnWithThatTurnsLastValue)
{
    // Moves arrive in bursts of varying length between turns of the loop, as a drag does while the
    // rebuilds take their time; a turn with no move rebuilds nothing.
    CountedSlider counted;
    counted.slider.setValue(100);
    counted.rebuiltWith.clear();
    QPoint at = handleCentre(counted.slider);
    QTest::mousePress(&counted.slider, Qt::LeftButton, {}, at);
    const int bursts[] = { 1, 4, 0, 7, 2, 0, 0, 5 };
    std::vector<int> expected;
    for (const int moves : bursts) {
        for (int i = 0; i < moves; ++i) {
            at += QPoint(3, 0);
            QTest::mouseMove(&counted.slider, at);
        }
        const size_t before = counted.rebuiltWith.size();
        QCoreApplication::processEvents();
        if (moves > 0)
            expected.push_back(counted.slider.value());
        EXPECT_EQ(counted.rebuiltWith, expected) << moves << " moves";
        EXPECT_LE(counted.rebuiltWith.size(), before + 1);
        EXPECT_FALSE(counted.coalescer.isPending());
    }
    QTest::mouseRelease(&counted.slider, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(counted.rebuiltWith, expected);
    EXPECT_EQ(counted.rebuiltWith.back(), counted.slider.value());
}

TEST(RebuildCoalescer, ValuesTheProgramSetsRebuildAtOnce)
{
    CountedSlider counted;
    counted.slider.setValue(200);
    counted.slider.setValue(250);
    EXPECT_EQ(counted.rebuiltWith, std::vector<int>({ 200, 250 }));

    // A key at the end of the range moves nothing; the next value the program sets is not taken
    // for the user's.
    counted.slider.setValue(1000);
    counted.rebuiltWith.clear();
    QTest::keyClick(&counted.slider, Qt::Key_Right);
    QCoreApplication::processEvents();
    EXPECT_TRUE(counted.rebuiltWith.empty());
    counted.slider.setValue(10);
    EXPECT_EQ(counted.rebuiltWith, std::vector<int>({ 10 }));

    // A move by the user, then one by the program in the same turn: the program's rebuilds at once,
    // the user's still comes once the loop turns, reading the value then.
    counted.rebuiltWith.clear();
    QTest::keyClick(&counted.slider, Qt::Key_Right);
    counted.slider.setValue(500);
    EXPECT_EQ(counted.rebuiltWith, std::vector<int>({ 500 }));
    QCoreApplication::processEvents();
    EXPECT_EQ(counted.rebuiltWith, std::vector<int>({ 500, 500 }));
}

TEST_F(RebuildCoalescingTest, DraggingASliderRebuildsThePreviewOnceWithTheLastValue)
{
    struct Case
    {
        const char *slider;
        int step;
    };
    const Case cases[] = { { "perspectiveHeightSlider", -6 },
                           { "perspectiveWidthSlider", 5 },
                           { "imagePerspectiveSlider", -4 } };
    launch();
    for (const Case &c : cases) {
        auto *slider = ui.window->findChild<QSlider *>(QLatin1String(c.slider));
        ASSERT_TRUE(slider) << c.slider;
        QCoreApplication::processEvents();
        const QString key = QString::fromLatin1(c.slider).chopped(int(strlen("Slider")));
        QSignalSpy shown(&viewer(), &ImageView::imageChanged);
        const qint64 before = shownKey();
        const int start = slider->value();

        dragHandle(*slider, c.step, 10);
        const int last = slider->value();
        ASSERT_NE(last, start) << c.slider;
        // The store and the text field follow every step; the picture waits for the turn.
        EXPECT_EQ(controller().settings().floatValue(key), sliderSettingValue(last)) << c.slider;
        EXPECT_EQ(shownKey(), before) << c.slider;
        EXPECT_EQ(shown.count(), 0) << c.slider;

        QCoreApplication::processEvents();
        EXPECT_EQ(shown.count(), 1) << c.slider;
        const QImage coalesced = viewer().image().image();
        // It is the preview a rebuild at the last value makes.
        controller().sliderChanged();
        EXPECT_EQ(viewer().image().image(), coalesced) << c.slider;
    }
}

TEST_F(RebuildCoalescingTest, KeyStepsOnASliderRebuildThePreviewOnce)
{
    launch();
    QSlider *slider = ui.window->ui.gradientSlider;
    QCoreApplication::processEvents();
    QSignalSpy shown(&viewer(), &ImageView::imageChanged);
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(slider, Qt::Key_Up);
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(ui.window->ui.gradientTextField->text(),
              formattedSettingValue(sliderSettingValue(slider->value())));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(controller().settings().floatValue(QStringLiteral("gradient")),
              sliderSettingValue(slider->value()));
}
