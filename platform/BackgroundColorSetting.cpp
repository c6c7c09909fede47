/*
 * Keeps a colour in the settings store as one string of four numbers separated by spaces. Reader
 * and writer share the order red, green, blue, alpha, so a change to one needs the same change in
 * the other.
 */
#include "BackgroundColorSetting.h"

#include "SettingsStore.h"

#include <QStringList>

#include <cmath>

namespace lustrava {

const QString backgroundColorKey = QStringLiteral("backgroundColor");

std::optional<Color> storedBackgroundColor(const SettingsStore &store)
{
    const std::optional<QString> text = store.stringValue(backgroundColorKey);
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    double components[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        components[i] = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(components[i]))
            return std::nullopt;
    }
    return Color { components[0], components[1], components[2], components[3] };
}

void storeBackgroundColor(SettingsStore &store, const Color &color)
{
    // Seventeen digits give every double back exactly.
    store.setString(
        backgroundColorKey,
        QString::asprintf("%.17g %.17g %.17g %.17g", color.red, color.green, color.blue, color.alpha));
}

} // namespace lustrava
