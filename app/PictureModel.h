#pragma once

#include "platform/Color.h"
#include "platform/Image.h"

#include <QString>

namespace lustrava {

// What the window works on: the current picture, its preview-size copy, the name saving suggests and
// the viewer's background colour (the composite's fill when that setting is on).
struct PictureModel
{
    ImageRef image;
    ImageRef scaledImage;
    QString saveFilename;
    Color resultViewBackgroundColor = Color::black();

    // A new current picture with its save name; the preview-size copy is made again from it.
    void takePicture(ImageRef picture, const QString &saveName);
};

} // namespace lustrava
