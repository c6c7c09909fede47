/*
 * Copies an environment's current answers into plain values, so a later change to the settings
 * needs another call.
 */
#include "ReflectionParameters.h"

namespace lustrava {

ReflectionParameters reflectionParameters(const ReflectionEnvironment &env)
{
    ReflectionParameters p;
    p.perspectiveWidth = env.floatValue("perspectiveWidth");
    p.perspectiveHeight = env.floatValue("perspectiveHeight");
    p.offset = env.floatValue("offset");
    p.start = env.floatValue("start");
    p.gradient = env.floatValue("gradient");
    p.alpha = env.storedFloat("alpha").value_or(absentAlpha);
    // The slider alone decides the tilt; a float stored under imagePerspective is not read here.
    p.imagePerspective = env.tiltSliderValue().value_or(0.0);
    if (env.storedBool("applyBackgroundColor").value_or(false))
        p.background = env.backgroundColor();
    return p;
}

} // namespace lustrava
