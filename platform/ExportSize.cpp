/*
 * Turns the text of two size options into checked values and works out the pixel size they lead
 * to, with no state shared between calls.
 */
#include "ExportSize.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace lustrava {

QSize exportedSize(QSize full, const ExportSize &size)
{
    if (full.isEmpty())
        return full;
    double factor = std::min(1.0, size.scalePercent / 100);
    if (!size.maxSize.isEmpty())
        factor = std::min({ factor, double(size.maxSize.width()) / full.width(),
                            double(size.maxSize.height()) / full.height() });
    if (!(factor < 1))
        return full;
    const auto side = [factor](int whole, int box) {
        const int bound = box > 0 ? std::min(whole, box) : whole;
        // At 10 %, a 1000 x 1 picture has height floor(0.1 + 0.5) = 0, which the clamp lifts to 1;
        // bound is never below 1, as clamp requires.
        return int(std::clamp<double>(std::floor(whole * factor + 0.5), 1, bound));
    };
    return { side(full.width(), size.maxSize.width()), side(full.height(), size.maxSize.height()) };
}

std::optional<double> parseScalePercent(const QString &text)
{
    bool ok = false;
    const double percent = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(percent) || percent <= 0 || percent > 100)
        return std::nullopt;
    return percent;
}

std::optional<QSize> parseMaxSize(const QString &text)
{
    // Seven digits always fit an int, so toInt cannot overflow; 1000001 to 9999999 match here and
    // fail the range check.
    static const QRegularExpression box(QStringLiteral("^\\s*(\\d{1,7})\\s*[xX×]\\s*(\\d{1,7})\\s*$"));
    const QRegularExpressionMatch m = box.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int width = m.captured(1).toInt(), height = m.captured(2).toInt();
    if (width < 1 || height < 1 || width > 1000000 || height > 1000000)
        return std::nullopt;
    return QSize(width, height);
}

} // namespace lustrava
