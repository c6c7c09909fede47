#pragma once

#include <QWidget>

class QAction;
class QActionGroup;
class QComboBox;
class QFontComboBox;
class QTextCharFormat;
class QTextEdit;
class QToolButton;

namespace lustrava {

// The compact bar above the text view that styles its text: font family, size, bold, italic,
// underline, text colour and alignment (left, centre, right). It shows the format of the selection
// (or of the text at the cursor), and its actions carry the usual shortcuts while the text view has
// the focus: Ctrl+B, Ctrl+I, Ctrl+U, Ctrl+L, Ctrl+E, Ctrl+R.
class FormatBar : public QWidget
{
    Q_OBJECT

public:
    explicit FormatBar(QTextEdit *textView, QWidget *parent = nullptr);

    QFontComboBox *familyBox() const { return m_family; }
    QComboBox *sizeBox() const { return m_size; }
    QAction *boldAction() const { return m_bold; }
    QAction *italicAction() const { return m_italic; }
    QAction *underlineAction() const { return m_underline; }
    QAction *textColorAction() const { return m_color; }
    QAction *alignLeftAction() const { return m_left; }
    QAction *alignCenterAction() const { return m_center; }
    QAction *alignRightAction() const { return m_right; }

    // Shows the format at the text view's cursor.
    void showCurrentFormat();

protected:
    void changeEvent(QEvent *event) override;

private:
    // The alignment icons in the palette's text colour.
    void paintIcons();
    QAction *addToggle(const QString &text, const QString &tip, const QKeySequence &shortcut);
    QToolButton *addButton(QAction *action);
    void merge(const QTextCharFormat &format);
    void returnFocus();
    void setPointSize(double points);
    void chooseTextColor();
    void showColor(const QColor &color);

    QTextEdit *m_textView;
    QFontComboBox *m_family;
    QComboBox *m_size;
    QAction *m_bold, *m_italic, *m_underline, *m_color;
    QAction *m_left, *m_center, *m_right;
    QActionGroup *m_alignment;
    // Set while the bar shows a format, so that showing it does not apply it.
    bool m_showing = false;
};

} // namespace lustrava
