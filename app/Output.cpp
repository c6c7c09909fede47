// Saving, the clipboard and the hand-off to the desktop's picture viewer.
#include "VorlaneDesktopController.h"

namespace lustrava {

void VorlaneDesktopController::save(QObject *)
{
    // Arrives with saving.
}

void VorlaneDesktopController::saveAndEdit(QObject *)
{
    // Arrives with saving.
}

void VorlaneDesktopController::closeNoSave(QObject *)
{
    // Arrives with saving.
}

void VorlaneDesktopController::openInPreview(QObject *)
{
    // Arrives with the hand-off.
}

void VorlaneDesktopController::putImageOnClipboard(QObject *)
{
    // Arrives with the clipboard.
}

} // namespace lustrava
