#pragma once

#include "ReflectionEnvironment.h"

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

// The corner points the tilt carries a W x H picture's corners to, for the slider value p.
TiltCorners tiltCorners(double p, double width, double height);

// The composite tilted about a vertical axis by the tilt slider's amount; none when it cannot be made.
Bitmap perspectiveImage(const Bitmap &bitmap, const ReflectionEnvironment &environment,
                        KernelMode mode = KernelMode::Fast);

} // namespace lustrava
