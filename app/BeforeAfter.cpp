#include "BeforeAfter.h"

#include "adapters/viewer/ImageView.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace lustrava {

namespace {

// Where typed text goes, backslash is a character.
bool takesText(const QWidget *widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget))
        return true;
    const auto *text = qobject_cast<const QTextEdit *>(widget);
    return text && !text->isReadOnly();
}

bool isBeforeKey(const QKeyEvent *event)
{
    // Backslash is AltGr with another key on many layouts: only Ctrl and Meta make it a shortcut.
    return event->key() == Qt::Key_Backslash
        && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

// The outline in fractions of the composite's size, which hold for the composite at any size.
ShownPart fractionsOf(const PictureOutline &outline, std::optional<Color> fill)
{
    const QTransform unit
        = QTransform::fromScale(1.0 / outline.composite.width(), 1.0 / outline.composite.height());
    return { unit.map(outline.picture), unit.map(outline.canvas), fill };
}

} // namespace

BeforeAfter::BeforeAfter(QWidget &window, ImageView &viewer, QAbstractButton *toggle,
                         std::function<std::optional<Made>()> made)
    : QObject(&window), m_viewer(viewer), m_toggle(toggle), m_made(std::move(made))
{
    window.installEventFilter(this);
    if (toggle) {
        toggle->setCheckable(true);
        connect(toggle, &QAbstractButton::toggled, this, [this](bool on) {
            m_toggled = on;
            apply();
        });
    }
    // A new composite (a setting changed while the key is held) shows its own picture alone.
    connect(&viewer, &ImageView::imageChanged, this, [this] {
        if (showsBefore())
            apply();
    });
}

void BeforeAfter::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    apply();
}

void BeforeAfter::apply()
{
    if (!showsBefore()) {
        m_viewer.showWhole();
        return;
    }
    if (!m_viewer.noImageReason().isEmpty() || m_viewer.image().isNull())
        return;
    const std::optional<Made> made = m_made ? m_made() : std::nullopt;
    const std::optional<PictureOutline> outline
        = made ? pictureOutline(made->picture, made->parameters) : std::nullopt;
    if (!outline || outline->composite.isEmpty())
        return;
    m_viewer.showOnlyPart(fractionsOf(*outline, made->parameters.background));
}

bool BeforeAfter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isBeforeKey(key))
            break;
        // Auto-repeat sends release and press pairs while the key stays down: the key is still held.
        if (key->isAutoRepeat()) {
            if (m_held)
                return true;
            break;
        }
        if (event->type() == QEvent::KeyRelease) {
            if (!m_held)
                break;
            setHeld(false);
            return true;
        }
        if (takesText(QApplication::focusWidget()))
            break;
        setHeld(true);
        return true;
    }
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        // The release may never come to this window.
        setHeld(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lustrava
