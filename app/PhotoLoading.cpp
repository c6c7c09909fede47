// Photo loading: the open panel and the entry for every picture that comes from a file.
#include "VorlaneDesktopController.h"

namespace lustrava {

void VorlaneDesktopController::browse(QObject *)
{
    // Arrives with photo loading.
}

void VorlaneDesktopController::imagePathChanged(const QString &)
{
    // Arrives with photo loading.
}

} // namespace lustrava
