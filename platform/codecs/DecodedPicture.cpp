/*
 * Words the English reasons for turning down a picture by its dimensions, working from the numbers
 * alone and holding no state.
 */
#include "platform/codecs/DecodedPicture.h"

#include <limits>

namespace lustrava {

QString pixelBoundError(qint64 width, qint64 height, qint64 maxPixels)
{
    // Checked first because the division below needs a height above zero.
    if (width <= 0 || height <= 0)
        return QStringLiteral("the picture claims a size of %1 × %2 pixels").arg(width).arg(height);
    constexpr qint64 intMax = std::numeric_limits<int>::max();
    // Compared by division so that no product can overflow.
    if (width > intMax || height > intMax || width > maxPixels / height) {
        // Four significant digits: a bound of 268435456 reads as 268.4 megapixels, one of 5000 as
        // 5000 pixels.
        const QString bound = maxPixels >= 1'000'000
            ? QStringLiteral("%1 megapixels").arg(QString::number(double(maxPixels) / 1e6, 'g', 4))
            : QStringLiteral("%1 pixels").arg(maxPixels);
        return QStringLiteral("the picture is %1 × %2 pixels, more than the %3 Lustrava opens")
            .arg(width)
            .arg(height)
            .arg(bound);
    }
    return {};
}

QString outOfMemoryError(qint64 width, qint64 height)
{
    return QStringLiteral("there is not enough memory for a picture of %1 × %2 pixels")
        .arg(width)
        .arg(height);
}

} // namespace lustrava
