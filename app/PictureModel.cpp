#include "PictureModel.h"

namespace lustrava {

void PictureModel::takePicture(ImageRef picture, const QString &saveName)
{
    image = std::move(picture);
    saveFilename = saveName;
    scaledImage.reset();
    textPageColor.reset();
}

} // namespace lustrava
