#pragma once

#include "render/PictureOutline.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QAbstractButton;
class QWidget;

namespace lustrava {

class ImageView;

// Before and after: while backslash is held, or while the tool bar's toggle is on, the viewer shows the
// picture without its reflection, at the same zoom and place; releasing the key (or the toggle) brings
// the composite back. Nothing is made again for it: the viewer draws only the picture's part of the
// composite it already has, the rest of the composite's rectangle as its transparent parts look (or
// in the background colour, where that fills the canvas). A tilted composite shows the picture tilted as
// it is in the composite, so that only the reflection goes away and nothing moves.
//
// The key acts wherever the focus is but in a place that takes typed text (the text box, the fields):
// there backslash is typed. Auto-repeat while it is held changes nothing, and the composite comes back
// when the window loses the keyboard with the key still down. Saving, copying and dragging out are
// unaffected: they never read the viewer.
class BeforeAfter : public QObject
{
    Q_OBJECT

public:
    // What the composite the viewer shows was made of: the picture's size and the settings.
    struct Made
    {
        QSize picture;
        ReflectionParameters parameters;
    };

    // made: what the viewer's composite was made of now; none without a picture.
    BeforeAfter(QWidget &window, ImageView &viewer, QAbstractButton *toggle,
                std::function<std::optional<Made>()> made);

    // Whether the viewer is asked to show the picture alone now.
    bool showsBefore() const { return m_held || m_toggled; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Tells the viewer what it shows now.
    void apply();
    void setHeld(bool held);

    ImageView &m_viewer;
    QPointer<QAbstractButton> m_toggle;
    std::function<std::optional<Made>()> m_made;
    bool m_held = false;
    bool m_toggled = false;
};

} // namespace lustrava
