/*
 * Keeps a picture as a size in points plus a list of bitmaps, and puts off decoding a referenced
 * file until its pixels are needed. Knowledge of the file builds up in steps: the header's size in
 * m_fileSize, a reduced decode in m_reduced, the full decode in m_reps; m_loaded means that no
 * read is pending. Const methods fill these mutable fields, so asking for a size can read the
 * disk. Drawing goes to the current GraphicsContext, which lockFocus() points at a canvas that
 * unlockFocus() turns into the only representation.
 */
#include "Image.h"

#include "FilterImage.h"
#include "GraphicsContext.h"
#include "PictureIO.h"
#include "TiffCodec.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace lustrava {

namespace {

QStringList &resourceDirectories()
{
    static QStringList directories;
    return directories;
}

} // namespace

QSize pixelSizeForPoints(QSizeF points)
{
    // The small subtraction keeps rounding noise from adding a pixel: 100.0000000001 gives 100,
    // while 100.2 gives 101. Negative sizes, such as an unset QSizeF, end as 0.
    return QSize(std::max(0, int(std::ceil(points.width() - 1e-9))),
                 std::max(0, int(std::ceil(points.height() - 1e-9))));
}

// The fallback reads the member bitmap, not b, which has been moved from by then; this relies on
// bitmap being declared before size.
ImageRep::ImageRep(Bitmap b, QSizeF pointSize)
    : bitmap(std::move(b)),
      size(pointSize.isValid() && !pointSize.isEmpty() ? pointSize : QSizeF(bitmap.width(), bitmap.height()))
{ }

int ImageRep::samplesPerPixel() const
{
    if (bitmap.isNull())
        return 0;
    const int components = bitmap.colorSpace() == ColorModel::Gray ? 1 : 3;
    return components + (bitmap.hasAlpha() ? 1 : 0);
}

ImageRef Image::init()
{
    return std::make_shared<Image>();
}

ImageRef Image::initWithSize(QSizeF size)
{
    auto image = std::make_shared<Image>();
    image->m_size = size;
    return image;
}

ImageRef Image::initByReferencingFile(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    auto image = std::make_shared<Image>();
    image->m_path = path;
    // Marks the read as pending; the field starts as true. The path is not checked here, so a bad
    // one shows up only at the first probe or read.
    image->m_loaded = false;
    return image;
}

ImageRef Image::initWithData(const QByteArray &data)
{
    Result<QImage> read = PictureIO::readData(data);
    if (!read.ok())
        return nullptr;
    return initWithBitmap(Bitmap(read.value()));
}

ImageRef Image::initWithBitmap(const Bitmap &bitmap)
{
    if (bitmap.isNull())
        return nullptr;
    auto image = std::make_shared<Image>();
    image->addRepresentation(ImageRep(bitmap));
    return image;
}

// Tries all the suffixes in one directory before the next, so directory order outranks suffix
// order. A file that fails isValid() is passed over and the search goes on.
ImageRef Image::imageNamed(const QString &name)
{
    for (const QString &dir : resourceDirectories()) {
        for (const char *suffix : { "", ".png", ".tiff", ".tif", ".jpg" }) {
            const QString path = QDir(dir).filePath(name + QLatin1String(suffix));
            if (QFileInfo(path).isFile()) {
                ImageRef image = initByReferencingFile(path);
                if (image && image->isValid())
                    return image;
            }
        }
    }
    return nullptr;
}

void Image::setResourceDirectories(const QStringList &directories)
{
    resourceDirectories() = directories;
}

QString Image::pathForResource(const QString &name, const QString &type)
{
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    if (file.isEmpty())
        return {};
    for (const QString &dir : resourceDirectories()) {
        const QString path = QDir(dir).filePath(file);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

ImageRef Image::copy() const
{
    auto image = std::make_shared<Image>();
    image->m_size = m_size;
    image->m_flipped = m_flipped;
    image->m_scalesWhenResized = m_scalesWhenResized;
    image->m_path = m_path;
    image->m_data = m_data;
    image->m_loaded = m_loaded;
    image->m_error = m_error;
    image->m_fileSize = m_fileSize;
    image->m_reps = m_reps;
    image->m_reduced = m_reduced;
    return image;
}

void Image::load() const
{
    if (m_loaded)
        return;
    // Set before the read, so a failed file is not tried again; m_error keeps the reason.
    m_loaded = true;
    Result<QImage> read = PictureIO::readFile(m_path);
    if (!read.ok()) {
        m_error = read.reason();
        return;
    }
    m_reps.push_back(ImageRep(Bitmap(read.value())));
    m_reduced = {};
}

// An explicit size wins over the file's own; then come the header, the full read and the first
// representation, which need not be the largest.
QSizeF Image::size() const
{
    if (m_size.isValid() && !m_size.isEmpty())
        return m_size;
    if (!m_loaded) {
        // The header is enough; the pixels are decoded when they are drawn.
        if (!m_fileSize.isValid()) {
            const QSize probed = PictureIO::probeSize(m_path).valueOr({});
            if (probed.isValid() && !probed.isEmpty())
                m_fileSize = probed;
        }
        if (m_fileSize.isValid())
            return QSizeF(m_fileSize);
        load();
    }
    if (!m_reps.empty())
        return m_reps.front().size;
    return m_size.isValid() ? m_size : QSizeF(0, 0);
}

bool Image::isValid() const
{
    if (!m_loaded && (!m_reduced.isNull() || !size().isEmpty()))
        return true;
    return bestRepresentation() != nullptr;
}

void Image::addRepresentation(const ImageRep &rep)
{
    // Loads first so that a referenced file's own bitmap comes before the added one in the list.
    load();
    if (m_reps.empty() && (!m_size.isValid() || m_size.isEmpty()))
        m_size = rep.size;
    m_reps.push_back(rep);
}

void Image::removeRepresentation(int index)
{
    load();
    if (index >= 0 && index < int(m_reps.size()))
        m_reps.erase(m_reps.begin() + index);
}

const std::vector<ImageRep> &Image::representations() const
{
    load();
    return m_reps;
}

const ImageRep *Image::bestRepresentation() const
{
    load();
    const ImageRep *best = nullptr;
    for (const ImageRep &rep : m_reps) {
        if (rep.bitmap.isNull())
            continue;
        // The product needs 64 bits: 50000 by 50000 pixels is 2.5 billion, past a 32-bit int. The
        // strict comparison lets the earlier of two equal ones win.
        if (!best
            || qint64(rep.pixelsWide()) * rep.pixelsHigh() > qint64(best->pixelsWide()) * best->pixelsHigh())
            best = &rep;
    }
    return best;
}

Bitmap Image::bitmapForDrawing(QSize pixelSize) const
{
    if (!m_loaded && pixelSize.isValid() && !pixelSize.isEmpty())
        size(); // the header first: it tells a reduced decode from the whole picture
    // Tested again because size() reads the whole file when the header probe fails.
    if (!m_loaded && pixelSize.isValid() && !pixelSize.isEmpty()) {
        // A pixel short still serves: sizes fitted in floats round either way.
        if (!m_reduced.isNull() && m_reduced.width() + 1 >= pixelSize.width()
            && m_reduced.height() + 1 >= pixelSize.height())
            return m_reduced;
        // For a request of 400x300 a kept decode of 399x300 has served above; one of 398x300 has
        // not, and this read replaces it.
        Result<QImage> read = PictureIO::readFile(m_path, pixelSize);
        if (!read.ok()) {
            m_loaded = true;
            m_error = read.reason();
            return {};
        }
        const Bitmap bitmap(read.value());
        // A result short of the request means there was nothing finer to decode. With an 800x600
        // file, a request for 1000x700 gives 800x600 and ends the pending state, while a 400x300
        // result for a 200x150 request stays a reduced decode.
        if (read.value().width() < pixelSize.width() || read.value().height() < pixelSize.height()
            || read.value().size() == m_fileSize) {
            // The decoder gave the whole picture: that is the full read.
            m_loaded = true;
            m_reduced = {};
            m_reps.push_back(ImageRep(bitmap));
            return bitmap;
        }
        m_reduced = bitmap;
        return m_reduced;
    }
    const ImageRep *rep = bestRepresentation();
    if (!rep)
        return {};
    if (!rep->flipped)
        return rep->bitmap;
    return Bitmap(rep->bitmap.image().mirrored(false, true));
}

QString Image::errorString() const
{
    return m_error;
}

QByteArray Image::TIFFRepresentation() const
{
    const Bitmap bitmap = bitmapForDrawing();
    if (bitmap.isNull())
        return {};
    return TiffCodec::encode(bitmap.toResultLayout().image(), TiffCodec::Compression::None).valueOr({});
}

void Image::lockFocus()
{
    load();
    const QSize pixels = pixelSizeForPoints(size());
    QImage canvas = allocateResultImage(std::max(1, pixels.width()), std::max(1, pixels.height()));
    // The context paints through a raw pointer to this QImage, so it must stay alive until
    // unlockFocus() has destroyed the context.
    m_focusImage = std::make_unique<QImage>(std::move(canvas));
    auto context = std::make_unique<GraphicsContext>(m_focusImage.get());
    GraphicsContext *raw = context.get();
    GraphicsContext::push(std::move(context));
    if (isValid()) {
        // Start from what the image shows now.
        drawInRect(QRectF(QPointF(0, 0), size()), {}, CompositingOperation::Copy, 1.0);
    }
    (void)raw;
}

void Image::unlockFocus()
{
    auto context = GraphicsContext::pop();
    if (!context || !m_focusImage)
        return;
    context.reset(); // ends the painter before the pixels are taken
    m_reps.clear();
    m_reduced = {};
    // m_reps is empty by now, so without an explicit size size() gives 0x0 and the representation
    // falls back to its pixel size.
    m_reps.push_back(ImageRep(Bitmap(*m_focusImage), size()));
    m_focusImage.reset();
}

void Image::drawInRect(const QRectF &dst, const QRectF &src, CompositingOperation op, double fraction) const
{
    GraphicsContext *context = GraphicsContext::current();
    if (!context || dst.isEmpty())
        return;
    const QRectF device = context->toDevice(dst);
    const QSizeF points = size();
    if (points.isEmpty())
        return;
    // Ask for pixels at least as fine as the destination needs.
    const QSize wanted(int(std::ceil(device.width())), int(std::ceil(device.height())));
    const Bitmap bitmap = bitmapForDrawing(wanted).toResultLayout();
    if (bitmap.isNull())
        return;
    // Pixels per point of the bitmap received, reduced or not: 400 pixels for 100 points gives 4,
    // so a source x of 10 starts at pixel 40.
    const double sx = bitmap.width() / points.width(), sy = bitmap.height() / points.height();
    const QRectF from = src.isEmpty() ? QRectF(QPointF(0, 0), points) : src.normalized();
    // Source rectangle in pixels, y up, of the bitmap.
    const QRectF fromPixels(from.x() * sx, from.y() * sy, from.width() * sx, from.height() * sy);

    // Resample once into the destination's pixel grid, then let the painter composite.
    const QRect grid = device.toAlignedRect();
    // Reads from the last step to the first: source corner to the origin, scale, move to dst.
    // Source pixels 40 to 80 drawn at x 10 with width 20 scale by 0.5 and land on 10 to 30.
    const Homography place
        = Homography::translate(dst.x(), dst.y())
              .after(Homography::scale(dst.width() / fromPixels.width(), dst.height() / fromPixels.height()))
              .after(Homography::translate(-fromPixels.x(), -fromPixels.y()));
    const FilterImage placed = FilterImage::imageWithCGImage(bitmap).transformed(place);
    // The grid counts rows from the top, the target from the bottom. In a context 100 high, grid
    // rows 10 to 29 give 100 - 29 - 1 = 70 as the lower edge.
    const RenderTarget target { double(grid.left()), double(context->height() - grid.bottom() - 1),
                                grid.width(), grid.height() };
    Bitmap patch = placed.render(target);
    if (patch.isNull())
        return;
    // The patch covers whole pixels, so device goes along to carry the exact, possibly fractional
    // edges.
    context->drawPatch(grid.topLeft(), patch.image(), op, fraction, device);
}

} // namespace lustrava
