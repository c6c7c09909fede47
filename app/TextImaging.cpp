// Text imaging: the text view's styled text turned into the current picture.
#include "VorlaneDesktopController.h"

namespace lustrava {

void VorlaneDesktopController::startTextImaging()
{
    // Arrives with text imaging: the text view's observers, font, sample text and clearing timer.
}

void VorlaneDesktopController::imageText(QObject *)
{
    // Arrives with text imaging.
}

} // namespace lustrava
