// The window in the Fusion style, light and dark, at scale factors 1, 1.5 and 2: no control cuts its
// text, the format bar's icons are drawn in the palette's text colour, the font box shows a long name
// whole or elided in the middle. The scale factor is fixed when the application starts, so each scale
// runs this binary again with its own environment.
#include "LaunchFixture.h"
#include "ScreenCase.h"

#include "app/FormatBar.h"

#include <QAbstractButton>
#include <QFontComboBox>
#include <QLabel>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QToolButton>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

const char *const innerFlag = "LUSTRAVA_THEMES_CASE";

// A dark palette as dark themes give Fusion.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), text(0xee, 0xee, 0xee);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Mid, QColor(0x25, 0x25, 0x25));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::black);
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

// Every label, button and check box with a text has the room its size hint asks for.
void expectNothingClipped(QWidget &window, const std::string &when)
{
    // A layout that changes posts the next one's request: a few turns of the event loop settle them all.
    for (int turn = 0; turn < 10; ++turn)
        QApplication::processEvents();
    for (QWidget *control : window.findChildren<QWidget *>()) {
        if (!control->isVisibleTo(&window))
            continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(control))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(control))
            text = button->text();
        else
            continue;
        if (text.isEmpty())
            continue;
        const QSize hint = control->sizeHint();
        EXPECT_GE(control->width(), hint.width()) << when << ": \"" << text.toStdString() << "\" ("
                                                  << control->objectName().toStdString() << ") is clipped";
        EXPECT_GE(control->height(), hint.height()) << when << ": \"" << text.toStdString() << "\" ("
                                                    << control->objectName().toStdString() << ") is clipped";
    }
}

// The format bar's alignment icons are drawn in the colour its buttons draw their text in.
void expectIconsInTextColour(QWidget &window, const std::string &when)
{
    auto *bar = window.findChild<FormatBar *>();
    ASSERT_TRUE(bar);
    const QColor text = bar->palette().color(QPalette::ButtonText);
    for (QAction *action : { bar->alignLeftAction(), bar->alignCenterAction(), bar->alignRightAction() }) {
        const QImage icon = action->icon()
                                .pixmap(QSize(16, 16), window.devicePixelRatioF())
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        int drawn = 0, other = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QColor pixel = icon.pixelColor(x, y);
                if (pixel.alpha() == 0)
                    continue;
                ++drawn;
                if (pixel.rgb() != text.rgb())
                    ++other;
            }
        // Four lines of two points each.
        EXPECT_GE(drawn, 4 * 9 * 2) << when << ": " << action->toolTip().toStdString();
        EXPECT_EQ(other, 0) << when << ": " << action->toolTip().toStdString() << " is not in "
                            << text.name().toStdString();
    }
}

// Records the text a combo box's label is drawn with.
class LabelRecorder : public QProxyStyle
{
public:
    LabelRecorder() : QProxyStyle(QStyleFactory::create("Fusion")) { }
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_ComboBoxLabel)
            if (const auto *box = qstyleoption_cast<const QStyleOptionComboBox *>(option))
                drawn = box->currentText;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable QString drawn;
};

// The font box shows the family whole when it fits, else its start and its end around an ellipsis,
// within the box; the tooltip names it whole.
void expectFamilyShownWhole(QWidget &window)
{
    auto *bar = window.findChild<FormatBar *>();
    ASSERT_TRUE(bar);
    QFontComboBox *box = bar->familyBox();
    EXPECT_FALSE(box->isEditable()); // a line edit scrolls a long name to its end
    LabelRecorder recorder;
    box->setStyle(&recorder);
    box->setFixedWidth(box->minimumSizeHint().width());
    int longest = 0;
    for (int i = 1; i < box->count(); ++i)
        if (box->itemText(i).size() > box->itemText(longest).size())
            longest = i;
    for (const int index : { longest, 0 }) {
        box->setCurrentIndex(index);
        const QString name = box->itemText(index);
        box->grab();
        EXPECT_EQ(box->toolTip(), name);
        QStyleOptionComboBox option;
        option.initFrom(box);
        const QRect field
            = recorder.subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        const QString &shown = recorder.drawn;
        EXPECT_LE(box->fontMetrics().horizontalAdvance(shown), field.width()) << shown.toStdString();
        if (box->fontMetrics().horizontalAdvance(name) <= field.width() - 2) {
            EXPECT_EQ(shown, name);
            continue;
        }
        const qsizetype dots = shown.indexOf(QChar(0x2026));
        ASSERT_GT(dots, 0) << shown.toStdString();
        EXPECT_LT(dots, shown.size() - 1) << shown.toStdString();
        EXPECT_TRUE(name.startsWith(shown.left(dots))) << shown.toStdString() << " of " << name.toStdString();
        EXPECT_TRUE(name.endsWith(shown.mid(dots + 1)))
            << shown.toStdString() << " of " << name.toStdString();
    }
    box->setStyle(nullptr);
}

} // namespace

TEST(Themes, FusionLightAndDarkAtScales1To2CutNoTextAndDrawIconsInTheTextColour)
{
    // A laptop's screen: at scale 2 it is 1280 x 800 points.
    QTemporaryDir dir;
    const QString platform = offscreenWithScreens(
        dir, R"({ "screens": [ { "name": "laptop", "x": 0, "y": 0, "width": 2560, "height": 1600,
                  "logicalDpi": 96, "logicalBaseDpi": 96 } ] })");
    for (const char *scale : { "1", "1.5", "2" })
        expectInnerCasePasses(
            "ThemesCase.*",
            { { "QT_QPA_PLATFORM", platform }, { "QT_SCALE_FACTOR", scale }, { innerFlag, scale } },
            std::string("scale ") + scale);
}

TEST(ThemesCase, Check)
{
    const QByteArray scale = qgetenv(innerFlag);
    if (scale.isEmpty())
        GTEST_SKIP() << "run by Themes with its own scale factor";
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QFont standardFont = QApplication::font();
    QFont largerFont = standardFont;
    largerFont.setPointSizeF(standardFont.pointSizeF() * 1.25);
    struct Theme
    {
        const char *name;
        QPalette palette;
        QFont font;
    };
    // Dark themes often come with a font of their own.
    const Theme themes[] = {
        { "light", QApplication::style()->standardPalette(), standardFont },
        { "dark", darkPalette(), standardFont },
        { "light, larger font", QApplication::style()->standardPalette(), largerFont },
        { "dark, larger font", darkPalette(), largerFont },
    };
    for (const Theme &theme : themes) {
        QApplication::setPalette(theme.palette);
        QApplication::setFont(theme.font);
        const std::string when = std::string(theme.name) + " at scale " + scale.toStdString();
        // As the application starts.
        QTemporaryDir home;
        MainInterface ui = loadMainInterface(home.filePath("lustrava.conf"));
        ui.window->fitIntoScreen(QGuiApplication::primaryScreen()->availableGeometry());
        ui.window->show();
        QApplication::processEvents();
        ui.controller->applicationWillFinishLaunching();
        expectNothingClipped(*ui.window, when);
        expectIconsInTextColour(*ui.window, when);
        ui.window->resize(ui.window->minimumSize());
        expectNothingClipped(*ui.window, when + ", smallest window");
        // A theme changed while the window is open.
        QApplication::setPalette(theme.palette.color(QPalette::Window).lightness() > 128 ? darkPalette()
                                                                                         : themes[0].palette);
        expectIconsInTextColour(*ui.window, when + ", then the other palette");
        // And its font, with the window at its smallest.
        QApplication::setFont(theme.font == standardFont ? largerFont : standardFont);
        expectNothingClipped(*ui.window, when + ", then another font");
        ui.window->resize(ui.window->minimumSize());
        expectNothingClipped(*ui.window, when + ", then another font, smallest window");
        if (&theme == &themes[0])
            expectFamilyShownWhole(*ui.window);
        ui.controller.reset();
    }
    QApplication::setFont(standardFont);
}
