#pragma once

#include "platform/Color.h"
#include "platform/Image.h"

#include <QString>

#include <optional>

namespace lustrava {

// What the window works on: the current picture, its preview-size copy, the name saving suggests and
// the viewer's background colour (the composite's fill when that setting is on).
struct PictureModel
{
    ImageRef image;
    ImageRef scaledImage;
    QString saveFilename;
    // What the window's title names: the file's name, "Text", "Pasted", "Stripes".
    QString title;
    Color resultViewBackgroundColor = Color::black();
    // For imaged text, the page colour it was imaged on: what its transparent parts become in a
    // format without alpha, so that white text never vanishes into a white JPEG. None for a photo.
    std::optional<Color> textPageColor;

    // A new current picture with its save name and title (the save name when none is given); the
    // preview-size copy is made again from it.
    void takePicture(ImageRef picture, const QString &saveName, const QString &pictureTitle = QString());
};

} // namespace lustrava
