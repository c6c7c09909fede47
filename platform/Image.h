#pragma once

#include "Bitmap.h"
#include "GraphicsContext.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

namespace lustrava {

class Image;
using ImageRef = std::shared_ptr<Image>;

// The pixels an image of that size in points draws into: one per point, partial points rounded up.
QSize pixelSizeForPoints(QSizeF points);

// One bitmap representation of a platform image: the pixels and the size in points they stand for.
struct ImageRep
{
    Bitmap bitmap;
    QSizeF size; // in points; the pixel size when not given
    bool flipped = false; // drawn with row 0 at the bottom
    bool scalesWhenResized = true;

    ImageRep() = default;
    explicit ImageRep(Bitmap b, QSizeF pointSize = {});
    int pixelsWide() const { return bitmap.width(); }
    int pixelsHigh() const { return bitmap.height(); }
    bool hasAlpha() const { return bitmap.hasAlpha(); }
    int samplesPerPixel() const;
};

// The toolkit's image: a size in points and an ordered list of representations. An image made by
// referencing a file reads the file only when its pixels are first needed.
class Image
{
public:
    static ImageRef init();
    static ImageRef initWithSize(QSizeF size);
    static ImageRef initByReferencingFile(const QString &path);
    static ImageRef initWithData(const QByteArray &data);
    static ImageRef initWithBitmap(const Bitmap &bitmap);
    // The built-in picture of that name, or none.
    static ImageRef imageNamed(const QString &name);
    // Where imageNamed looks; the application sets it at start-up.
    static void setResourceDirectories(const QStringList &directories);
    // The resource file name.type (name alone when type is empty) in the first directory holding it.
    static QString pathForResource(const QString &name, const QString &type);

    // A new image with the same size, flags and representations.
    ImageRef copy() const;

    QSizeF size() const;
    void setSize(QSizeF size) { m_size = size; }
    // Whether the image can be drawn. A file not read yet counts as drawable when its header describes
    // a picture; reading its pixels may still fail, and errorString() then says why.
    bool isValid() const;
    bool isFlipped() const { return m_flipped; }
    void setFlipped(bool flipped) { m_flipped = flipped; }
    // Whether representations of another size are scaled to the image's size; kept for the callers
    // that set it, drawing always scales.
    bool scalesWhenResized() const { return m_scalesWhenResized; }
    void setScalesWhenResized(bool scales) { m_scalesWhenResized = scales; }

    void addRepresentation(const ImageRep &rep);
    void removeRepresentation(int index);
    const std::vector<ImageRep> &representations() const;

    // The representation drawing uses: the one whose pixels best cover the size, or none.
    const ImageRep *bestRepresentation() const;
    // The pixels to draw at about the given pixel size: a file-backed picture not read in full may
    // decode at reduced size, never smaller than asked, and keeps that decode for later requests it
    // covers to within a pixel. None when the picture cannot be read.
    Bitmap bitmapForDrawing(QSize pixelSize = {}) const;

    // Why a referenced file gave no picture; empty when it did or has not been read yet.
    QString errorString() const;
    QString filePath() const { return m_path; }

    // Lossless TIFF data of the whole picture with its alpha, or empty.
    QByteArray TIFFRepresentation() const;

    // Drawing into the image: between the two calls, the current drawing context draws into it.
    void lockFocus();
    void unlockFocus();
    // Draws the source rectangle of this image (empty: all of it) into dst of the current context.
    void drawInRect(const QRectF &dst, const QRectF &src = {},
                    CompositingOperation op = CompositingOperation::SourceOver, double fraction = 1.0) const;

private:
    void load() const;

    QSizeF m_size;
    bool m_flipped = false;
    bool m_scalesWhenResized = true;
    QString m_path;
    QByteArray m_data;
    mutable bool m_loaded = true;
    mutable QString m_error;
    mutable QSize m_fileSize; // the upright pixel size from the file's header, once probed
    mutable std::vector<ImageRep> m_reps;
    mutable Bitmap m_reduced;
    std::unique_ptr<QImage> m_focusImage;
};

} // namespace lustrava
