#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace lustrava {

// The size a composite is exported at: a percentage of its full size, a box to fit inside, or both
// (the smaller wins). Never larger than the full size: a box larger than the composite leaves it as it
// is. The clipboard and a drag always carry the full size.
struct ExportSize
{
    double scalePercent = 100; // above 0, at most 100
    QSize maxSize; // none when empty

    bool isFullSize() const { return scalePercent >= 100 && maxSize.isEmpty(); }
};

// The exported size of a composite of the full size: each side times the one factor
// f = min(1, scale / 100, maxWidth / width, maxHeight / height), rounded to the nearest pixel (halves
// up), at least 1 and never past the box: 101 x 51 at 50 % gives 51 x 26, 4000 x 3000 inside 800 x 800
// gives 800 x 600. The full size itself when f is 1.
QSize exportedSize(QSize full, const ExportSize &size);

// "--scale"'s value: a number above 0 and at most 100 ("50", "33.3"); none for anything else.
std::optional<double> parseScalePercent(const QString &text);
// "--max-size"'s value: "WIDTHxHEIGHT" in whole pixels from 1 to 1000000 ("800x600", "800X600"); none
// for anything else.
std::optional<QSize> parseMaxSize(const QString &text);

} // namespace lustrava
