#pragma once

#include "ReflectionEnvironment.h"

#include "platform/Result.h"

#include <QSize>
#include <QString>

namespace lustrava {

class Image;

// The memory one picture's whole job may take: reading it, making its composite and encoding that.
// Checked before the picture is read, from its header's size and the settings, so that a few
// kilobytes of file or a stored setting cannot ask for gigabytes.
inline constexpr double jobMemoryBudget = 4e9; // bytes

// What a job makes and needs, worked out as the compositor will make it, without a pixel. Memory in
// bytes, four per pixel, for the buffers alive at the same time in each stage:
//   reading:    the picture, and two more of its size for the decoder's own rows (up to 16 bits a
//               channel) and the conversion to the result layout;
//   compositing: the picture, and the largest of the strip made and rendered (two strips), the strip
//               and the canvas, the canvas and its tilted copy; a strip made in the canvas's own rows
//               costs nothing of its own;
//   encoding:   the picture and the composite; then for the encoder's copy without premultiplied alpha
//               and the encoded data (which LZW can make larger than the pixels) two and a half more of
//               the composite's size, or for JPEG 2000, whose encoder keeps 32-bit samples twice over,
//               eight more.
// The job needs the largest of the three.
struct JobEstimate
{
    QSize picture;
    bool composable = false; // false when the settings give no composite (less than a row of strip)
    QSize strip; // W2 x h2
    QSize canvas; // the composite before the tilt
    QSize composite; // what comes out: the tilted canvas, or the canvas when the tilt gives nothing
    bool stripInCanvas = false;
    double readingBytes = 0;
    double compositingBytes = 0;
    double encodingBytes = 0;
    double bytes() const;
};

// format: what the composite is encoded as, a writer's format ("png", "jp2") or a type identifier
// ("public.jpeg-2000"); empty for an ordinary one.
JobEstimate estimateJob(QSize picture, const ReflectionEnvironment &environment, const QString &format = {});

// Refuses a job that needs more than the budget, or a composite larger than a canvas can be, with a
// message that names the sizes. A composite the settings cannot give at all is not refused here.
Status checkJobBudget(QSize picture, const ReflectionEnvironment &environment, const QString &format = {},
                      double budget = jobMemoryBudget);
// Reading alone, for a picture that is read before its composite's settings are known.
Status checkReadingBudget(QSize picture, double budget = jobMemoryBudget);

// The pixel size a job over this image starts from: its largest representation, or the size its
// file's header gives.
QSize jobPictureSize(const Image &image);

} // namespace lustrava
