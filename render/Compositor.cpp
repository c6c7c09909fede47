#include "Compositor.h"

#include "CompositorTesting.h"

#include "JobBudget.h"
#include "Perspective.h"
#include "StripKernel.h"

#include "platform/ColumnWarp.h"
#include "platform/Kernels.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace lustrava {

CompositeGeometry compositeGeometry(int w, int h, int stripWidth, int stripHeight, float offset)
{
    CompositeGeometry g {};
    g.canvasWidth = std::max(w, stripWidth);
    g.yPicture = (double(offset) / 100 + 1) * stripHeight;
    const double top = g.yPicture + h;
    g.canvasHeight = top > 0 && top < INT_MAX ? int(top) : 0;
    g.xPicture = stripWidth / 2 - w / 2;
    return g;
}

FilterImage FlipImageVertically(const FilterImage &image)
{
    return image.affineTransform(QTransform::fromScale(1, -1));
}

namespace {

// What the strip is made from: the squashed mirror (as rows made on demand where the squash only
// resamples rows, else rendered whole) and the per-row parameters.
struct StripPlan
{
    std::optional<RowSource> rows;
    Bitmap squashed;
    ReflectionParameters parameters;
    int width = 0; // w
    int height = 0; // h2
    int spread = 0; // c
    qint64 stripWidth() const { return qint64(width) + 2 * qint64(spread); }
};

std::optional<StripPlan> planStrip(const FilterImage &mirrored, const ReflectionParameters &p)
{
    const FilterImage squashedImage
        = mirrored.affineTransform(QTransform::fromScale(1, double(p.perspectiveHeight) / 100));
    if (squashedImage.isNull())
        return std::nullopt;
    StripPlan plan;
    // At height 100 the rows are the picture's own; otherwise each is made as the strip needs it.
    const QRectF extent = squashedImage.extent();
    if (activeKernels() != Kernels::Plain && extent.width() >= 1 && extent.height() >= 1
        && extent.width() < INT_MAX && extent.height() < INT_MAX)
        plan.rows
            = squashedImage.rowSource({ extent.x(), extent.y(), int(extent.width()), int(extent.height()) });
    if (plan.rows) {
        plan.width = plan.rows->width();
        plan.height = plan.rows->height();
    } else {
        plan.squashed = CreateRenderedImage(squashedImage);
        if (plan.squashed.isNull())
            return std::nullopt;
        plan.width = plan.squashed.width();
        plan.height = plan.squashed.height();
    }
    const std::optional<int> c = stripSpread(p.perspectiveWidth, plan.width);
    if (!c)
        return std::nullopt;
    plan.spread = *c;
    plan.parameters = p;
    return plan;
}

Bitmap makeStrip(const StripPlan &plan, QImage *into = nullptr)
{
    return plan.rows ? spreadAndFade(*plan.rows, plan.parameters, into)
                     : spreadAndFade(plan.squashed, plan.parameters, into);
}

} // namespace

FilterImage MakeReflectionStrip(const FilterImage &mirrored, const ReflectionParameters &parameters)
{
    const std::optional<StripPlan> plan = planStrip(mirrored, parameters);
    if (!plan)
        return {};
    return FilterImage::imageWithCGImage(makeStrip(*plan));
}

std::unique_ptr<BitmapContext> CreateBitmapContext(int width, int height)
{
    return BitmapContext::create(width, height);
}

Bitmap CreateRenderedImage(const FilterImage &image)
{
    if (image.isNull())
        return {};
    const std::optional<RenderTarget> target = wholePixelTarget(image.extent());
    return target ? image.render(*target) : Bitmap();
}

namespace {

// Canvases of at least this many pixels (32 MB) are never made for a tilted composite.
std::atomic<qint64> withoutCanvasFrom { 8'000'000 };

// What a composite is made from: the strip's plan and where the picture goes over it.
struct CompositePlan
{
    StripPlan strip;
    CompositeGeometry geometry;
};

std::optional<CompositePlan> planComposite(const Bitmap &picture, const ReflectionParameters &parameters)
{
    const FilterImage wrapped = FilterImage::imageWithCGImage(picture);
    if (wrapped.isNull())
        return std::nullopt;
    const FilterImage mirrored = FlipImageVertically(wrapped);
    if (mirrored.isNull())
        return std::nullopt;
    std::optional<StripPlan> strip = planStrip(mirrored, parameters);
    if (!strip || strip->height < 1 || strip->stripWidth() < 1 || strip->stripWidth() > INT_MAX)
        return std::nullopt;
    const CompositeGeometry g = compositeGeometry(picture.width(), picture.height(), int(strip->stripWidth()),
                                                  strip->height, parameters.offset);
    return CompositePlan { std::move(*strip), g };
}

// The rows of a tilted composite made without the untilted canvas.
class TiltedRows final : public PictureRows
{
public:
    explicit TiltedRows(ColumnWarp warp) : m_warp(std::move(warp)) { }
    int width() const override { return m_warp.width(); }
    int height() const override { return m_warp.height(); }
    void render(int first, int count, uchar *out, qsizetype stride) const override
    {
        m_warp.render(first, count, out, stride);
    }
    void renderSpan(int y, int first, int count, uchar *out) const override
    {
        m_warp.renderSpan(y, first, count, out);
    }

private:
    ColumnWarp m_warp;
};

// The tilted composite without the untilted canvas: the warp reads the picture and the strip through the
// canvas's layout (picture rows above, strip rows below, transparent between), the strip made a block at
// a time as the warp's rows need it. The same bytes as tilting the canvas; none when this road does not
// apply, and the canvas is made.
std::optional<ColumnWarp> tiltedWithoutCanvas(const Bitmap &picture, const CompositePlan &composite,
                                              const ReflectionParameters &parameters)
{
    const StripPlan &plan = composite.strip;
    const CompositeGeometry &g = composite.geometry;
    if (parameters.background.has_value() || g.canvasHeight <= 0 || g.yPicture < plan.height)
        return std::nullopt;
    if (!plan.rows || plan.stripWidth() != g.canvasWidth || activeKernels() == Kernels::Plain)
        return std::nullopt;
    // A canvas that stays in the cache costs no more to make and warp than the blocks do (at preview
    // size they measure the same); the road pays where the canvas would be a large allocation of its own.
    if (qint64(g.canvasWidth) * g.canvasHeight < withoutCanvasFrom.load(std::memory_order_relaxed))
        return std::nullopt;
    const TiltCorners k = tiltCorners(parameters.imagePerspective, g.canvasWidth, g.canvasHeight);
    const auto placement = FilterImage::perspectivePlacement(
        QRectF(0, 0, g.canvasWidth, g.canvasHeight), k.topLeft, k.topRight, k.bottomLeft, k.bottomRight);
    if (!placement)
        return std::nullopt;
    const std::optional<RenderTarget> target = wholePixelTarget(placement->extent);
    if (!target)
        return std::nullopt;
    int dx = 0, dy = 0;
    if (isWholePixelShift(placement->planeToPicture, *target, g.canvasHeight, &dx, &dy))
        return std::nullopt; // no tilt: the canvas is the composite
    ComposedCanvas canvas;
    canvas.width = g.canvasWidth;
    canvas.height = g.canvasHeight;
    canvas.top = picture;
    canvas.topX = g.xPicture;
    canvas.topY = g.canvasHeight - int(std::floor(g.yPicture)) - picture.height();
    canvas.bottomHeight = plan.height;
    auto strip = std::make_shared<const StripBlocks>(*plan.rows, plan.parameters);
    canvas.bottomBlock = [strip](int first, int count, int firstRow, int rows, uchar *out, qsizetype stride,
                                 const std::pair<int, int> *spans) {
        strip->block(first, count, firstRow, rows, out, stride, spans);
    };
    return ColumnWarp::make(std::move(canvas), placement->planeToPicture, *target);
}

} // namespace

// The last untilted canvas whose picture and strip rows do not overlap, kept for the next composite of
// the same picture and layout: a slider that only changes the strip's fade (start, gradient, alpha, or
// the tilt of a small canvas) then rewrites the strip rows alone, and the picture's rows, copied once,
// stay. Taken only when nobody else holds it, so no composite handed out ever changes.
class CanvasReuse
{
public:
    struct Layout
    {
        qint64 picture = 0; // the picture's cache key: the same key, the same pixels
        int width = 0;
        int height = 0;
        int pictureX = 0;
        int pictureTop = 0; // rows counted from the top
        int stripHeight = 0;
        bool operator==(const Layout &) const = default;
    };

    // Small canvases only: a preview's, not a whole job's.
    static constexpr qint64 largestPixels = 8'000'000;

    static CanvasReuse &instance()
    {
        static CanvasReuse reuse;
        return reuse;
    }

    // The kept canvas when it has this layout and is free; the caller then owns it.
    QImage take(const Layout &layout)
    {
        std::lock_guard lock(m_mutex);
        if (m_canvas.isNull() || !(m_layout == layout) || !m_canvas.isDetached())
            return {};
        return std::move(m_canvas);
    }

    void keep(const Layout &layout, const QImage &canvas)
    {
        std::lock_guard lock(m_mutex);
        m_layout = layout;
        m_canvas = canvas;
    }

private:
    std::mutex m_mutex;
    Layout m_layout;
    QImage m_canvas;
};

ScopedTiltWithoutCanvasForTesting::ScopedTiltWithoutCanvasForTesting(qint64 fromPixels)
    : m_previous(withoutCanvasFrom.exchange(fromPixels))
{ }

ScopedTiltWithoutCanvasForTesting::~ScopedTiltWithoutCanvasForTesting()
{
    withoutCanvasFrom.store(m_previous);
}

namespace {

// The composite before its tilt: the strip and the picture on their canvas.
Bitmap untiltedComposite(const Bitmap &picture, const CompositePlan &planned,
                         const ReflectionParameters &parameters)
{
    const StripPlan *plan = &planned.strip;
    const CompositeGeometry &g = planned.geometry;
    const int w = picture.width(), h = picture.height();
    const int h2 = plan->height;
    const bool fill = parameters.background.has_value();
    // With nothing under it and no stretching, the strip is made straight into the canvas's bottom
    // rows, and drawing it there is no work at all.
    const bool inPlace = activeKernels() != Kernels::Plain && !fill && plan->stripWidth() == g.canvasWidth;
    const CanvasReuse::Layout layout { picture.image().cacheKey(),
                                       g.canvasWidth,
                                       g.canvasHeight,
                                       g.xPicture,
                                       g.canvasHeight - int(std::floor(g.yPicture)) - h,
                                       h2 };
    const bool reusable = inPlace && g.canvasHeight > 0 && layout.pictureTop + h <= g.canvasHeight - h2
        && qint64(g.canvasWidth) * g.canvasHeight <= CanvasReuse::largestPixels;
    if (reusable) {
        if (QImage kept = CanvasReuse::instance().take(layout); !kept.isNull()) {
            // Every byte of the strip rows is written again; the picture's rows and the transparent
            // rest are as the last composite left them.
            QImage bottomRows(kept.bits() + qsizetype(g.canvasHeight - h2) * kept.bytesPerLine(),
                              g.canvasWidth, h2, kept.bytesPerLine(), kept.format());
            if (!makeStrip(*plan, &bottomRows).isNull()) {
                CanvasReuse::instance().keep(layout, kept);
                return Bitmap(kept);
            }
        }
    }
    Bitmap strip;
    if (!inPlace) {
        strip = CreateRenderedImage(FilterImage::imageWithCGImage(makeStrip(*plan)));
        if (strip.isNull())
            return {};
    }
    auto canvas = CreateBitmapContext(g.canvasWidth, g.canvasHeight);
    if (!canvas)
        return {};
    if (inPlace) {
        QImage bottomRows = canvas->rowsView(g.canvasHeight - h2, h2);
        strip = makeStrip(*plan, &bottomRows);
        if (strip.isNull())
            return {};
    }
    canvas->clear(QRectF(0, 0, g.canvasWidth, g.canvasHeight));
    if (fill)
        canvas->fill(QRectF(0, 0, g.canvasWidth, g.canvasHeight), *parameters.background);
    canvas->drawBitmap(strip, QRectF(0, 0, g.canvasWidth, h2));
    strip = Bitmap(); // the canvas holds it now; free it before the tilt needs its memory
    // The picture goes on whole pixels: a sub-pixel gap would only blur it.
    canvas->drawBitmap(picture, QRectF(g.xPicture, std::floor(g.yPicture), w, h));
    const Bitmap composite = canvas->makeBitmap();
    if (composite.isNull())
        return {};
    if (reusable)
        CanvasReuse::instance().keep(layout, composite.image());
    return composite;
}

// The tilt of a whole canvas as perspectiveImage makes it, where its render is a column warp: the same
// mapping, target and source, so the same bytes, made a band of rows at a time.
std::optional<ColumnWarp> tiltOfCanvas(const Bitmap &canvas, double imagePerspective)
{
    const FilterImage image = FilterImage::imageWithCGImage(canvas);
    if (image.isNull() || activeKernels() == Kernels::Plain)
        return std::nullopt;
    const QRectF extent = image.extent();
    const TiltCorners corners = tiltCorners(imagePerspective, extent.width(), extent.height());
    const FilterImage output = image.perspectiveTransform(corners.topLeft, corners.topRight,
                                                          corners.bottomLeft, corners.bottomRight);
    if (output.isNull())
        return std::nullopt;
    const std::optional<RenderTarget> target = wholePixelTarget(output.extent());
    if (!target)
        return std::nullopt;
    const Homography &h = output.planeToSource();
    int dx = 0, dy = 0;
    if (h.isAxisAligned() || h.m[1] != 0 || h.m[7] != 0
        || isWholePixelShift(h, *target, canvas.height(), &dx, &dy))
        return std::nullopt;
    ComposedCanvas whole;
    whole.top = canvas.toResultLayout();
    if (whole.top.isNull())
        return std::nullopt;
    whole.width = whole.top.width();
    whole.height = whole.top.height();
    return ColumnWarp::make(std::move(whole), h, *target);
}

} // namespace

namespace {

// Memory that runs out inside the pixel code (a vector in a band, a Qt container) ends the composite as
// a canvas that cannot be allocated does: there is none, and the caller says so. Nothing is half made:
// what was allocated goes with the stack.
template<typename Make>
auto noneWhenMemoryRunsOut(Make make) -> decltype(make())
{
    try {
        return make();
    } catch (const std::bad_alloc &) {
        return {};
    }
}

Bitmap composite(const Bitmap &picture, const ReflectionParameters &parameters)
{
    const std::optional<CompositePlan> planned = planComposite(picture, parameters);
    if (!planned)
        return {};
    // A large tilted composite is made band by band without the canvas.
    if (const std::optional<ColumnWarp> warp = tiltedWithoutCanvas(picture, *planned, parameters)) {
        if (Bitmap tilted = warp->image(); !tilted.isNull())
            return tilted;
    }
    const Bitmap composite = untiltedComposite(picture, *planned, parameters);
    if (composite.isNull())
        return {};
    const Bitmap tilted = perspectiveImage(composite, parameters.imagePerspective);
    return tilted.isNull() ? composite : tilted;
}

std::unique_ptr<PictureRows> compositeRows(const Bitmap &picture, const ReflectionParameters &parameters)
{
    if (const std::optional<CompositePlan> plan = planComposite(picture, parameters)) {
        if (std::optional<ColumnWarp> warp = tiltedWithoutCanvas(picture, *plan, parameters))
            return std::make_unique<TiltedRows>(std::move(*warp));
    }
    const Bitmap made = composite(picture, parameters);
    if (made.isNull())
        return nullptr;
    return rowsOfImage(made.image());
}

CompositeForFitting compositeForFitting(const Bitmap &picture, const ReflectionParameters &parameters)
{
    const std::optional<CompositePlan> planned = planComposite(picture, parameters);
    if (!planned)
        return {};
    if (std::optional<ColumnWarp> warp = tiltedWithoutCanvas(picture, *planned, parameters))
        return { std::make_unique<TiltedRows>(std::move(*warp)), {} };
    const Bitmap composite = untiltedComposite(picture, *planned, parameters);
    if (composite.isNull())
        return {};
    if (std::optional<ColumnWarp> warp = tiltOfCanvas(composite, parameters.imagePerspective))
        return { std::make_unique<TiltedRows>(std::move(*warp)), {} };
    const Bitmap tilted = perspectiveImage(composite, parameters.imagePerspective);
    return { nullptr, tilted.isNull() ? composite : tilted };
}

} // namespace

Bitmap addReflectionToCGImage(const Bitmap &picture, const ReflectionParameters &parameters)
{
    return noneWhenMemoryRunsOut([&] { return composite(picture, parameters); });
}

Bitmap reflectedImage(const Bitmap &picture, const ReflectionEnvironment &environment)
{
    return addReflectionToCGImage(picture, reflectionParameters(environment));
}

std::unique_ptr<PictureRows> reflectedRows(const Bitmap &picture, const ReflectionEnvironment &environment)
{
    const ReflectionParameters parameters = reflectionParameters(environment);
    return noneWhenMemoryRunsOut([&] { return compositeRows(picture, parameters); });
}

CompositeForFitting reflectedForFitting(const Bitmap &picture, const ReflectionEnvironment &environment)
{
    const ReflectionParameters parameters = reflectionParameters(environment);
    return noneWhenMemoryRunsOut([&] { return compositeForFitting(picture, parameters); });
}

QString whyNoComposite(QSize picture, const ReflectionEnvironment &environment)
{
    const JobEstimate e = estimateJob(picture, environment);
    if (!e.composable || qint64(e.canvas.width()) * e.canvas.height() > maxCanvasPixels)
        return QStringLiteral("No composite can be made with these settings (the reflection would be less "
                              "than one pixel high, or the result too large).");
    return QStringLiteral("There is not enough memory to make the composite of %1 × %2 pixels.")
        .arg(e.composite.width())
        .arg(e.composite.height());
}

} // namespace lustrava
