#pragma once

#include "platform/Bitmap.h"
#include "platform/Resample.h"

#include <QPointF>

namespace lustrava {

struct TiltCorners
{
    QPointF topLeft;
    QPointF topRight;
    QPointF bottomLeft;
    QPointF bottomRight;
};

// The corner points the tilt carries a W x H picture's corners to, for the tilt imagePerspective.
TiltCorners tiltCorners(double imagePerspective, double width, double height);

// The composite tilted about a vertical axis by imagePerspective (the tilt slider's value); none when
// it cannot be made.
Bitmap perspectiveImage(const Bitmap &bitmap, double imagePerspective);

} // namespace lustrava
