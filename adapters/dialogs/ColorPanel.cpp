#include "ColorPanel.h"

#include <QApplication>
#include <QColorDialog>

namespace lustrava {

ColorPanel &ColorPanel::shared()
{
    static ColorPanel *panel = new ColorPanel; // lives as long as the process, like the platform's
    return *panel;
}

void ColorPanel::setColor(const Color &color)
{
    m_color = color;
    if (m_dialog)
        m_dialog->setCurrentColor(color.toQColor());
}

void ColorPanel::orderFront()
{
    if (!m_dialog) {
        m_dialog = new QColorDialog(m_color.toQColor());
        m_dialog->setWindowTitle(QStringLiteral("Colours"));
        m_dialog->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel);
        connect(m_dialog, &QColorDialog::currentColorChanged, this, [this](const QColor &color) {
            m_color = Color::fromQColor(color);
            emit colorChanged();
        });
        // A window without a parent outlives the event loop unless it is deleted when that ends.
        connect(qApp, &QCoreApplication::aboutToQuit, m_dialog, [this] { delete m_dialog; });
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

bool ColorPanel::isVisible() const
{
    return m_dialog && m_dialog->isVisible();
}

} // namespace lustrava
