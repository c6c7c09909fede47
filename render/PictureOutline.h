#pragma once

#include "ReflectionParameters.h"

#include <QPolygonF>
#include <QSize>

#include <optional>

namespace lustrava {

// Where a picture lies in its composite, found from the sizes and the settings alone (nothing is
// rendered). Both outlines are in the composite's pixels, y down, origin at its top-left corner:
// picture covers the picture's own pixels, canvas the canvas the background colour fills. Without a
// tilt they are rectangles on whole pixels; a tilt carries them through the same perspective as the
// composite's pixels, so each is the quadrilateral its rectangle becomes.
struct PictureOutline
{
    QSize composite;
    QPolygonF picture;
    QPolygonF canvas;
};

// None where the settings give no composite for a picture of that size.
std::optional<PictureOutline> pictureOutline(QSize picture, const ReflectionParameters &parameters);

} // namespace lustrava
