#include "FormatBar.h"

#include "adapters/dialogs/ColorPanel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lustrava {

namespace {

// A glyph for a button, drawn so the bar needs no icon theme, in the colour the buttons draw their text
// in (dark themes included), sharp at the usual pixel ratios.
QIcon alignmentIcon(Qt::Alignment alignment, const QColor &color)
{
    QIcon icon;
    for (const qreal ratio : { 1.0, 1.5, 2.0, 3.0 }) {
        QPixmap pixmap(QSize(16, 16) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
        const int widths[] = { 14, 9, 14, 9 };
        for (int i = 0; i < 4; ++i) {
            const int w = widths[i];
            const int x = alignment & Qt::AlignRight ? 15 - w
                : alignment & Qt::AlignHCenter       ? (16 - w) / 2
                                                     : 1;
            painter.drawLine(QPointF(x, 3 + i * 4), QPointF(x + w, 3 + i * 4));
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The font box shows a long family name elided in the middle, so both its start and its foundry stay
// in sight; the whole name is its tooltip. Not editable: an editable box scrolls a long name to its end.
class FamilyBox : public QFontComboBox
{
public:
    explicit FamilyBox(QWidget *parent) : QFontComboBox(parent)
    {
        setEditable(false);
        setToolTip(currentText());
        connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field
            = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // The style draws the label a pixel in from either side.
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, field.width() - 2);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

// The size the text view lays the format out in. A size relative to the text's (a pasted heading,
// <big>, <small>) is resolved as a document resolves it, in a document of one letter.
double shownPointSize(const QTextCharFormat &format, const QFont &defaultFont)
{
    // A size set outright wins, so it is looked at before any relative one.
    if (format.hasProperty(QTextFormat::FontPointSize))
        return format.fontPointSize();
    // With neither property the format says nothing about size, and the default font fills it in.
    if (!format.hasProperty(QTextFormat::FontSizeAdjustment))
        return format.font().resolve(defaultFont).pointSizeF();
    QTextDocument probe;
    probe.setDefaultFont(defaultFont);
    QTextCursor(&probe).insertText(QStringLiteral("x"), format);
    return probe.begin().begin().fragment().charFormat().font().pointSizeF();
}

} // namespace

FormatBar::FormatBar(QTextEdit *textView, QWidget *parent) : QWidget(parent), m_textView(textView)
{
    setObjectName(QStringLiteral("formatBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_family = new FamilyBox(this);
    m_family->setObjectName(QStringLiteral("fontFamilyBox"));
    m_family->setMinimumContentsLength(8);
    m_family->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    layout->addWidget(m_family, 1);

    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("fontSizeBox"));
    m_size->setToolTip(QStringLiteral("Font size in points"));
    m_size->setEditable(true);
    m_size->setInsertPolicy(QComboBox::NoInsert);
    m_size->lineEdit()->setValidator(new QIntValidator(1, 999, m_size));
    for (int size : QFontDatabase::standardSizes())
        m_size->addItem(QString::number(size));
    for (int size : { 96, 120, 144 })
        m_size->addItem(QString::number(size));
    m_size->setMinimumContentsLength(3);
    layout->addWidget(m_size);

    m_bold = addToggle(QStringLiteral("B"), QStringLiteral("Bold"), QKeySequence::Bold);
    m_italic = addToggle(QStringLiteral("I"), QStringLiteral("Italic"), QKeySequence::Italic);
    m_underline = addToggle(QStringLiteral("U"), QStringLiteral("Underline"), QKeySequence::Underline);
    const auto styled = [](QAction *action, auto style) {
        QFont font = action->font();
        style(font);
        action->setFont(font);
    };
    styled(m_bold, [](QFont &f) { f.setBold(true); });
    styled(m_italic, [](QFont &f) { f.setItalic(true); });
    styled(m_underline, [](QFont &f) { f.setUnderline(true); });
    for (QAction *action : { m_bold, m_italic, m_underline })
        addButton(action);

    m_color = new QAction(QStringLiteral("Text colour…"), this);
    m_color->setObjectName(QStringLiteral("textColorAction"));
    m_color->setToolTip(QStringLiteral("Text colour of the selection"));
    addButton(m_color);

    m_alignment = new QActionGroup(this);
    struct Alignment
    {
        QAction **action;
        const char *name;
        const char *tip;
        Qt::Alignment alignment;
        QKeySequence shortcut;
    };
    const Alignment alignments[] = {
        { &m_left, "alignLeftAction", "Align left", Qt::AlignLeft, QKeySequence(Qt::CTRL | Qt::Key_L) },
        { &m_center, "alignCenterAction", "Centre", Qt::AlignHCenter, QKeySequence(Qt::CTRL | Qt::Key_E) },
        { &m_right, "alignRightAction", "Align right", Qt::AlignRight, QKeySequence(Qt::CTRL | Qt::Key_R) },
    };
    for (const Alignment &a : alignments) {
        QAction *action = addToggle(QString(), QString::fromLatin1(a.tip), a.shortcut);
        action->setObjectName(QString::fromLatin1(a.name));
        action->setData(int(a.alignment));
        m_alignment->addAction(action);
        const Qt::Alignment alignment = a.alignment;
        connect(action, &QAction::triggered, this, [this, alignment] {
            if (!m_showing)
                m_textView->setAlignment(alignment);
        });
        *a.action = action;
        addButton(action);
    }
    paintIcons();
    m_bold->setObjectName(QStringLiteral("boldAction"));
    m_italic->setObjectName(QStringLiteral("italicAction"));
    m_underline->setObjectName(QStringLiteral("underlineAction"));

    connect(m_family, &QFontComboBox::textActivated, this, [this](const QString &family) {
        QTextCharFormat format;
        format.setFontFamilies({ family });
        merge(format);
    });
    connect(m_size, &QComboBox::textActivated, this, [this](const QString &text) {
        bool ok = false;
        const double points = text.toDouble(&ok);
        if (!ok || !(points > 0))
            return;
        setPointSize(points);
    });
    connect(m_bold, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        merge(format);
    });
    connect(m_italic, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontItalic(on);
        merge(format);
    });
    connect(m_underline, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontUnderline(on);
        merge(format);
    });
    connect(m_color, &QAction::triggered, this, &FormatBar::chooseTextColor);

    connect(m_textView, &QTextEdit::currentCharFormatChanged, this, &FormatBar::showCurrentFormat);
    connect(m_textView, &QTextEdit::cursorPositionChanged, this, &FormatBar::showCurrentFormat);
    connect(m_textView, &QTextEdit::selectionChanged, this, &FormatBar::showCurrentFormat);
    showCurrentFormat();
}

void FormatBar::paintIcons()
{
    const QColor text = palette().color(QPalette::ButtonText);
    for (QAction *action : { m_left, m_center, m_right })
        action->setIcon(alignmentIcon(Qt::Alignment(action->data().toInt()), text));
}

void FormatBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A theme changed while the window is open.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        paintIcons();
}

QAction *FormatBar::addToggle(const QString &text, const QString &tip, const QKeySequence &shortcut)
{
    auto *action = new QAction(text, this);
    action->setCheckable(true);
    action->setShortcut(shortcut);
    // The shortcut works while the text view (or this bar) has the focus.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setToolTip(QStringLiteral("%1 (%2)").arg(tip, shortcut.toString(QKeySequence::NativeText)));
    // A shortcut works only through widgets the action was added to; having the bar as its parent
    // object does not make it active in the text view.
    m_textView->addAction(action);
    return action;
}

QToolButton *FormatBar::addButton(QAction *action)
{
    auto *button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    // Reached with Tab; a click leaves the focus, and the selection, in the text view.
    button->setFocusPolicy(Qt::TabFocus);
    layout()->addWidget(button);
    return button;
}

void FormatBar::merge(const QTextCharFormat &format)
{
    if (m_showing)
        return;
    // The selection takes the format; without one, what is typed next.
    m_textView->mergeCurrentCharFormat(format);
    returnFocus();
}

void FormatBar::returnFocus()
{
    // Back to the text once a choice is made in the bar; not when the focus has moved on (Tab).
    if (isAncestorOf(QApplication::focusWidget()))
        m_textView->setFocus();
}

void FormatBar::setPointSize(double points)
{
    if (m_showing)
        return;
    // A size relative to the text's (a pasted heading, <big>, <small>) would win over a merged one: each
    // piece gets its format with the relative size replaced.
    const auto sized = [points](QTextCharFormat format) {
        format.clearProperty(QTextFormat::FontSizeAdjustment);
        format.setFontPointSize(points);
        return format;
    };
    QTextCursor selection = m_textView->textCursor();
    if (!selection.hasSelection()) {
        m_textView->setCurrentCharFormat(sized(m_textView->currentCharFormat()));
        returnFocus();
        return;
    }
    const int start = selection.selectionStart(), end = selection.selectionEnd();
    struct Piece
    {
        int from, to;
        QTextCharFormat format;
    };
    std::vector<Piece> pieces;
    QTextDocument *document = m_textView->document();
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from < to)
                pieces.push_back({ from, to, sized(fragment.charFormat()) });
        }
    selection.beginEditBlock();
    for (const Piece &piece : pieces) {
        QTextCursor cursor(document);
        cursor.setPosition(piece.from);
        cursor.setPosition(piece.to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(piece.format);
    }
    selection.endEditBlock();
    returnFocus();
}

void FormatBar::chooseTextColor()
{
    // The panel's colour goes to the text while the text view has the focus.
    m_textView->setFocus();
    QColor current = m_textView->currentCharFormat().foreground().color();
    // Text without a colour of its own has an unset brush whose colour reads as black, so the
    // colour really shown is taken from the palette.
    if (m_textView->currentCharFormat().foreground().style() == Qt::NoBrush)
        current = m_textView->palette().color(QPalette::Text);
    ColorPanel &panel = ColorPanel::shared();
    panel.setColor(Color::fromQColor(current));
    panel.orderFront();
}

void FormatBar::showColor(const QColor &color)
{
    QPixmap swatch(16, 16);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.setBrush(color);
    painter.drawRect(1, 1, 13, 13);
    painter.end();
    m_color->setIcon(QIcon(swatch));
    // Keeps the exact colour on the action, where it can be read back without examining the icon.
    m_color->setData(color);
}

void FormatBar::showCurrentFormat()
{
    m_showing = true;
    const QTextCharFormat format = m_textView->currentCharFormat();
    // What is not set on the text comes from the view's document.
    const QFont font = format.font().resolve(m_textView->document()->defaultFont());
    const QString family = format.hasProperty(QTextFormat::FontFamilies)
        ? format.fontFamilies().toStringList().value(0)
        : font.family();
    m_family->setCurrentFont(QFont(family));
    const double points = shownPointSize(format, m_textView->document()->defaultFont());
    const QString size = QString::number(std::round(points * 10) / 10);
    // The list's own entry where there is one, so that leaving the box (Tab) applies nothing again.
    if (const int listed = m_size->findText(size); listed >= 0)
        m_size->setCurrentIndex(listed);
    m_size->setEditText(size);
    m_bold->setChecked(font.weight() >= QFont::Bold);
    m_italic->setChecked(font.italic());
    m_underline->setChecked(font.underline());
    showColor(format.foreground().style() == Qt::NoBrush ? m_textView->palette().color(QPalette::Text)
                                                         : format.foreground().color());
    const Qt::Alignment alignment = m_textView->alignment();
    if (alignment & Qt::AlignHCenter)
        m_center->setChecked(true);
    else if (alignment & Qt::AlignRight)
        m_right->setChecked(true);
    else
        m_left->setChecked(true);
    m_showing = false;
}

} // namespace lustrava
