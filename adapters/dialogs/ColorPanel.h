#pragma once

#include "platform/Color.h"

#include <QObject>
#include <QPointer>

class QColorDialog;

namespace lustrava {

// The application's one colour panel: a non-modal colour chooser that stays open, sending
// colorChanged for every colour the user picks.
class ColorPanel : public QObject
{
    Q_OBJECT

public:
    static ColorPanel &shared();

    Color color() const { return m_color; }
    void setColor(const Color &color);
    // Shows the panel and brings it to the front.
    void orderFront();
    bool isVisible() const;

signals:
    void colorChanged();

private:
    ColorPanel() = default;

    Color m_color = Color::black();
    QPointer<QColorDialog> m_dialog;
};

} // namespace lustrava
