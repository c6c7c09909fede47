/*
 * Swaps in a new current picture and drops what was derived from or tied to the previous one.
 */
#include "PictureModel.h"

namespace lustrava {

void PictureModel::takePicture(ImageRef picture, const QString &saveName, const QString &pictureTitle)
{
    image = std::move(picture);
    saveFilename = saveName;
    title = pictureTitle.isEmpty() ? saveName : pictureTitle;
    scaledImage.reset();
    textPageColor.reset();
}

} // namespace lustrava
