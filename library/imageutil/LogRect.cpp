/*
 * Formats a rectangle's origin and size as one text and hands it to systemLog.
 */
#include "LogRect.h"

#include "library/text/SystemLog.h"

namespace lustrava {

void LogRect(CGRect rect)
{
    systemLog(QString::asprintf("(%f,%f) (%fx%f)", rect.origin.x, rect.origin.y, rect.size.width,
                                rect.size.height));
}

} // namespace lustrava
