/*
 * Draws one picture in a scrollable viewport and turns mouse, wheel, gesture and key input into
 * zooming, scrolling and edits. Three coordinate systems meet here: view points, device pixels and
 * picture pixels; deviceOrigin and scaledSize tie them together, and mapToImage and mapFromImage
 * convert through both. A drag runs from press through move to release, keeping its state in
 * picture pixels or scroll values, and a finished edit goes through pictureEdited. Painting reads
 * the scroll bars, the zoom and that state afresh, so a change needs only updated scroll ranges
 * and a repaint.
 */
#include "ImageView.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QRegion>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lustrava {

namespace {

// Logical pixels a stroke is wide at the zoom it is drawn at.
constexpr double strokeWidthInPoints = 3;
// With Shift held, the picture's total angle, not the drag alone, lands on multiples of this.
constexpr double rotationSnapDegrees = 15;

// The checkerboard's squares, in points; the square at its origin is the darker one.
constexpr int checkerSquarePoints = 8;
// Shared by the background brush and pictureBoard, so that the board around the picture and the
// one under it look alike.
constexpr QRgb checkerFirst = qRgb(0xcc, 0xcc, 0xcc);
constexpr QRgb checkerSecond = qRgb(0xf2, 0xf2, 0xf2);

const QBrush &checkerboard()
{
    // Built at the first paint rather than at program start, because a QPixmap needs the
    // application object to exist. The tile is two squares wide and high, with the first colour on
    // one diagonal, so repeating it gives the full board.
    static const QBrush brush = [] {
        const int s = checkerSquarePoints;
        QPixmap tile(2 * s, 2 * s);
        tile.fill(QColor(checkerSecond));
        QPainter painter(&tile);
        painter.fillRect(0, 0, s, s, QColor(checkerFirst));
        painter.fillRect(s, s, s, s, QColor(checkerFirst));
        return QBrush(tile);
    }();
    return brush;
}

} // namespace

ImageView::ImageView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Opaque painting means Qt does not clear the viewport first, so paintEvent has to fill all of
    // the area it is asked for. Strong focus lets a click or Tab bring the keyboard here for
    // Escape and Enter.
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->grabGesture(Qt::PinchGesture);
    horizontalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setSingleStep(24);
    setAutohidesScrollers(true);
    updateCursor();
}

void ImageView::setImage(const Bitmap &image, const QVariantMap &imageProperties)
{
    // A picture of the last one's size, with nothing drawn over the last one, only repaints its own
    // area: the background around it stays as it is on the screen.
    const bool sameArea = !m_picture.isNull() && !image.isNull() && m_picture.rotation() == 0
        && m_liveRotation == 0 && m_band.isNull() && m_stroke.isEmpty()
        && m_picture.size() == image.image().size();
    // Taken before the reset, because pictureArea reads the current picture, zoom and scroll
    // position.
    const QRect before = sameArea ? pictureArea() : QRect();
    m_picture.reset(image);
    m_properties = imageProperties;
    m_noImageReason.clear();
    m_band = {};
    m_stroke.clear();
    m_liveRotation = 0;
    m_dragging = false;
    // The cached pixels and the part belong to the old picture, so they go before the next paint
    // can use them. The zoom and m_fitted stay, and a fitted view is not fitted again here.
    m_cache.invalidate();
    m_part.reset();
    m_partPixels = {};
    m_edited = false;
    updateScrollBars();
    // The scroll bar update may have moved the picture even at equal size, so the area is compared
    // again before the smaller repaint is chosen.
    if (sameArea && pictureArea() == before)
        viewport()->update(before);
    else
        viewport()->update();
    emit imageChanged();
}

void ImageView::showNoImage(const QString &why)
{
    // The reason has to be stored after this call, because setImage clears it. The signal below
    // goes out once noImageReason has its text.
    setImage({});
    m_noImageReason = why;
    viewport()->update();
    emit imageChanged();
}

void ImageView::showOnlyPart(const ShownPart &part)
{
    if (m_picture.isNull() || m_edited)
        return;
    // The scaled cache is left alone; dropping m_partPixels is enough to have the next paint make
    // the part again from the cached piece.
    m_part = part;
    m_partPixels = {};
    viewport()->update(pictureArea());
}

void ImageView::showWhole()
{
    if (!m_part)
        return;
    m_part.reset();
    m_partPixels = {};
    viewport()->update(pictureArea());
}

const QImage &ImageView::partOfPiece(const ScaledCache::Piece &piece)
{
    // Call only while m_part is set, since it is dereferenced here. The result is reused while the
    // piece has the same pixels and area; a new part is not among these checks, which is why
    // showOnlyPart clears m_partPixels itself.
    if (m_partPixels.isNull() || m_partOf != piece.pixels.cacheKey() || m_partArea != piece.area) {
        m_partPixels = pieceShowingPart(piece.pixels, piece.area, scaledSize(), *m_part, pictureBoard());
        m_partOf = piece.pixels.cacheKey();
        m_partArea = piece.area;
    }
    return m_partPixels;
}

QRect ImageView::pictureArea() const
{
    const QSize size = m_picture.size();
    // Aligning outward includes points the picture covers only in part, so a repaint of this area
    // leaves no stale edge.
    return QRectF(mapFromImage(QPointF(0, 0)), mapFromImage(QPointF(size.width(), size.height())))
        .normalized()
        .toAlignedRect();
}

QRectF ImageView::visibleRect() const
{
    return QRectF(QPointF(0, 0), QSizeF(maximumViewportSize()));
}

double ImageView::devicePixelRatioOfView() const
{
    return viewport()->devicePixelRatioF();
}

double ImageView::drawingScale() const
{
    if (m_picture.isNull())
        return m_zoom;
    const QSize size = m_picture.size();
    // The product is how many device pixels the longer side differs from its own size. For 1000
    // pixels, zoom 0.9995 is off by 0.5 and draws at 1, while 0.998 is off by 2 and stays. m_zoom
    // itself is not changed.
    if (std::abs(m_zoom - 1) * std::max(size.width(), size.height()) < 1)
        return 1;
    return m_zoom;
}

QSize ImageView::scaledSize() const
{
    const QSize size = m_picture.size();
    const double scale = drawingScale();
    // Each side is rounded on its own and kept at 1 or more, so mapToImage can divide by it. At
    // zoom 1/64 a 100 by 10 picture becomes 2 by 1.
    return QSize(std::max(1, int(std::lround(size.width() * scale))),
                 std::max(1, int(std::lround(size.height() * scale))));
}

QPoint ImageView::deviceOrigin() const
{
    const double dpr = devicePixelRatioOfView();
    const QSize content = scaledSize();
    const QSizeF view = QSizeF(viewport()->size()) * dpr;
    // Each axis is centred when the picture is smaller than the viewport and otherwise follows its
    // scroll bar. With 800 device pixels of view, a 600 wide picture starts at 100; a 1000 wide
    // one scrolled by 50 points at ratio 2 starts at -100. Whole pixels let paintEvent draw
    // without resampling.
    const int x = content.width() < view.width() ? int(std::lround((view.width() - content.width()) / 2))
                                                 : -int(std::lround(horizontalScrollBar()->value() * dpr));
    const int y = content.height() < view.height() ? int(std::lround((view.height() - content.height()) / 2))
                                                   : -int(std::lround(verticalScrollBar()->value() * dpr));
    return QPoint(x, y);
}

QPointF ImageView::mapToImage(const QPointF &viewPoint) const
{
    const QPointF origin = deviceOrigin();
    const QSize size = m_picture.size(), scaled = scaledSize();
    const QPointF device = viewPoint * devicePixelRatioOfView() - origin;
    // The ratio of the real sizes is used instead of the zoom, so the rounding in scaledSize does
    // not shift the far edge. The result is not clamped: a point beside the picture gives
    // coordinates outside it.
    return QPointF(device.x() * size.width() / scaled.width(), device.y() * size.height() / scaled.height());
}

QPointF ImageView::mapFromImage(const QPointF &imagePoint) const
{
    const QPointF origin = deviceOrigin();
    const QSize size = m_picture.size(), scaled = scaledSize();
    const QPointF device(imagePoint.x() * scaled.width() / std::max(1, size.width()),
                         imagePoint.y() * scaled.height() / std::max(1, size.height()));
    return (origin + device) / devicePixelRatioOfView();
}

void ImageView::updateScrollBars()
{
    const double dpr = devicePixelRatioOfView();
    QSize view = viewport()->size();
    QSize content(0, 0);
    if (!m_picture.isNull()) {
        const QSize scaled = scaledSize();
        // Scroll values are in points while the scaled size is in device pixels. Rounding up keeps
        // the last, partly covered point within reach: 1001 pixels at ratio 2 need 501 points.
        content = QSize(int(std::ceil(scaled.width() / dpr)), int(std::ceil(scaled.height() / dpr)));
    }
    // A picture that fits the view without scroll bars needs none, even while they are still shown.
    const QSize whole = maximumViewportSize();
    // Otherwise two visible bars could keep each other alive: in a view of 800 points that bars
    // narrow to 785, a picture 800 wide would still get a range of 15.
    if (content.width() <= whole.width() && content.height() <= whole.height())
        view = whole;
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

void ImageView::zoomAbout(double zoom, const QPointF &anchor)
{
    // Clamping would let a NaN through, and it would then spread into the sizes and scroll values.
    if (!std::isfinite(zoom))
        return;
    zoom = std::clamp(zoom, minimumZoom, maximumZoom);
    // Found before m_zoom changes, because mapToImage works with the current zoom and scroll
    // position.
    const QPointF fixed = m_picture.isNull() ? QPointF() : mapToImage(anchor);
    const bool changed = zoom != m_zoom;
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    m_zoom = zoom;
    // The ranges must be set first, since setValue below clamps to them and the old range could
    // cut the new position short.
    updateScrollBars();
    if (!m_picture.isNull()) {
        // Scroll so that the picture point under the anchor stays there.
        const double dpr = devicePixelRatioOfView();
        const QSize size = m_picture.size(), scaled = scaledSize();
        const QPointF device(fixed.x() * scaled.width() / size.width(),
                             fixed.y() * scaled.height() / size.height());
        // At ratio 1, a 400 wide picture in a 300 wide view goes from zoom 1 to 2 with the anchor
        // at 100 and no scroll: the fixed point 100 moves to 200, so the scroll becomes 100. On an
        // axis where the picture fits, the range is 0 and deviceOrigin centres it, whatever the
        // anchor.
        const QPointF scroll = (device - anchor * dpr) / dpr;
        horizontalScrollBar()->setValue(int(std::lround(scroll.x())));
        verticalScrollBar()->setValue(int(std::lround(scroll.y())));
    }
    // The same zoom at the same scroll shows what is shown already.
    if (changed || scrolled != QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()))
        viewport()->update();
    if (changed)
        emit zoomFactorChanged(m_zoom);
}

void ImageView::setZoomFactor(double zoom)
{
    // A zoom chosen directly ends the fitted state, so a later resize or edit does not replace it.
    m_fitted = false;
    zoomAbout(zoom, QRectF(viewport()->rect()).center());
}

void ImageView::zoomImageToFit(QObject *)
{
    // Set even without a picture, so the wish to fit is kept for a later resize or edit.
    m_fitted = true;
    if (m_picture.isNull())
        return;
    // The size without scroll bars is used, since a fitted picture needs none. The smaller ratio
    // wins: an 800 by 300 picture in 1600 by 1200 device pixels gives min(2, 4), so zoom 2. Small
    // pictures are therefore enlarged, up to the limit in zoomAbout.
    const QSizeF view = QSizeF(maximumViewportSize()) * devicePixelRatioOfView();
    const QSize size = m_picture.size();
    const double fit = std::min(view.width() / size.width(), view.height() / size.height());
    if (fit > 0)
        zoomAbout(fit, QRectF(viewport()->rect()).center());
}

void ImageView::zoomImageToActualSize(QObject *)
{
    m_fitted = false;
    zoomAbout(1, QRectF(viewport()->rect()).center());
}

void ImageView::setCurrentToolMode(ToolMode mode)
{
    if (mode == m_tool)
        return;
    m_tool = mode;
    // A band, stroke or turn belongs to the tool that began it, so the unfinished work is dropped
    // without editing the picture. Choosing the current tool again returns earlier and keeps it.
    m_band = {};
    m_stroke.clear();
    m_liveRotation = 0;
    m_dragging = false;
    updateCursor();
    viewport()->update();
}

void ImageView::setBackgroundColor(const Color &color)
{
    m_background = color;
    viewport()->update();
}

void ImageView::setAutohidesScrollers(bool autohides)
{
    m_autohidesScrollers = autohides;
    const Qt::ScrollBarPolicy policy = autohides ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}

void ImageView::clearSelection()
{
    if (m_band.isNull())
        return;
    m_band = {};
    viewport()->update();
}

bool ImageView::cropToSelection()
{
    // The band is used whichever tool drew it. An empty one returns before the picture is touched,
    // and only a successful crop counts as an edit.
    if (m_band.isEmpty() || !m_picture.crop(m_band))
        return false;
    pictureEdited();
    return true;
}

void ImageView::pictureEdited()
{
    // The common end of a crop, a rotation and a stroke, run after m_picture has changed. The
    // cache must go before the next paint, and the fit comes after the change because a crop or
    // rotation can alter the size. The signal is sent last, so listeners find the view settled.
    m_edited = true;
    m_part.reset();
    m_partPixels = {};
    m_band = {};
    m_stroke.clear();
    m_cache.invalidate();
    if (m_fitted)
        zoomImageToFit();
    updateScrollBars();
    viewport()->update();
    emit imageEdited();
}

void ImageView::updateCursor()
{
    switch (m_tool) {
    case ToolMode::Move:
        // The move cursor depends on m_dragging, so press and release set that flag before they
        // call this.
        viewport()->setCursor(m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        break;
    case ToolMode::Select:
    case ToolMode::Crop:
    case ToolMode::Annotate:
        viewport()->setCursor(Qt::CrossCursor);
        break;
    case ToolMode::Rotate:
        viewport()->setCursor(Qt::SizeAllCursor);
        break;
    }
}

void ImageView::drawBackground(QPainter &painter, const QRect &area) const
{
    // A partly clear colour is laid over the board, so both are painted; a fully opaque one skips
    // the board and a fully clear one skips the colour.
    if (m_background.alpha < 1) {
        // In line with the board under the picture.
        if (!m_picture.isNull())
            painter.setBrushOrigin(QPointF(deviceOrigin()) / devicePixelRatioOfView());
        painter.fillRect(area, checkerboard());
    }
    if (m_background.alpha > 0)
        painter.fillRect(area, m_background.toQColor());
}

Checkerboard ImageView::pictureBoard() const
{
    // The board under the picture is made in device pixels, so the 8 point square is scaled here:
    // at ratio 1.25 it is 10 pixels.
    const int square = std::max(1, int(std::lround(checkerSquarePoints * devicePixelRatioOfView())));
    return { checkerFirst, checkerSecond, square };
}

void ImageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    if (m_picture.isNull()) {
        drawBackground(painter, area);
        drawNoImageReason(painter);
        return;
    }

    // What is transparent in the picture shows the checkerboard inside the picture's rectangle, as
    // the picture looks where nothing is under it; the viewer's colour stays around it.
    const double dpr = devicePixelRatioOfView();
    const QPoint origin = deviceOrigin();
    if (m_liveRotation != 0) {
        // While a rotation is dragged the picture turns under the painter; it is baked on release.
        drawBackground(painter, area);
        const QSize size = m_picture.size();
        // Points per picture pixel, because the painter works in points while the picture below is
        // laid out in its own pixels, centred on the origin so that it turns about its middle.
        const double scale = drawingScale() / dpr;
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(mapFromImage(QPointF(size.width() / 2.0, size.height() / 2.0)));
        painter.rotate(m_liveRotation);
        painter.scale(scale, scale);
        const QRectF picture(QPointF(-size.width() / 2.0, -size.height() / 2.0), QSizeF(size));
        QBrush board = checkerboard();
        // The painter's scale would resize the squares with the zoom; the inverse scale keeps them
        // at 8 points.
        board.setTransform(QTransform::fromScale(1 / scale, 1 / scale));
        painter.setBrushOrigin(picture.topLeft());
        painter.fillRect(picture, board);
        painter.drawImage(picture.topLeft(), m_picture.shown().image());
        painter.restore();
    } else {
        const QSize view(int(std::ceil(viewport()->width() * dpr)),
                         int(std::ceil(viewport()->height() * dpr)));
        // The viewport as seen from the picture's top left corner, in device pixels of the scaled
        // picture. With the origin at -100 it starts at 100, so the cache is asked only for what
        // can be seen.
        const QRect needed(-origin, view);
        const ScaledCache::Piece &piece
            = m_cache.piece(m_picture.shown().image(), scaledSize(), needed, pictureBoard());
        const QRect device(origin + piece.area.topLeft(), piece.pixels.size());
        // The piece is opaque: fill only around it. The points wholly inside the piece are left out;
        // the piece covers every pixel of theirs.
        const QRect inside(QPoint(int(std::ceil(device.left() / dpr)), int(std::ceil(device.top() / dpr))),
                           QPoint(int(std::floor((device.right() + 1) / dpr)) - 1,
                                  int(std::floor((device.bottom() + 1) / dpr)) - 1));
        for (const QRect &part : QRegion(area).subtracted(QRegion(inside)))
            drawBackground(painter, part);
        // Device pixel for device pixel: undo the device scale and blit at whole pixels.
        painter.save();
        painter.scale(1 / dpr, 1 / dpr);
        // Drawn after the background, because the border points filled above overlap the piece's
        // edge.
        painter.drawImage(device.topLeft(), m_part ? partOfPiece(piece) : piece.pixels);
        painter.restore();
    }
    drawOverlay(painter);
}

void ImageView::drawNoImageReason(QPainter &painter) const
{
    if (m_noImageReason.isEmpty())
        return;
    // Light on a dark background; dark on a light one and on the light checkerboard of a clear one.
    const bool dark = m_background.alpha >= 0.5 && m_background.toQColor().lightnessF() < 0.5;
    painter.save();
    painter.setPen(dark ? QColor(0xe0, 0xe0, 0xe0) : QColor(0x20, 0x20, 0x20));
    // The first paragraph is the heading.
    const int split = m_noImageReason.indexOf(QLatin1String("\n\n"));
    const QString heading = split < 0 ? m_noImageReason : m_noImageReason.left(split);
    const QString body = split < 0 ? QString() : m_noImageReason.mid(split + 2);
    QFont bold = font();
    bold.setBold(true);
    const int margin = fontMetrics().height() * 2;
    const QRect room = viewport()->rect().adjusted(margin, margin, -margin, -margin);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const QRect headingSize = QFontMetrics(bold).boundingRect(room, flags, heading);
    const QRect bodySize = body.isEmpty() ? QRect() : fontMetrics().boundingRect(room, flags, body);
    const int gap = body.isEmpty() ? 0 : fontMetrics().height() / 2;
    // Heading, gap and body are centred as one block: 20, 8 and 52 high in a room of 400 start 160
    // down. Text taller than the room starts at its top instead of above it.
    const int top
        = room.top() + std::max(0, (room.height() - headingSize.height() - gap - bodySize.height()) / 2);
    painter.setFont(bold);
    painter.drawText(QRect(room.left(), top, room.width(), headingSize.height()), flags, heading);
    painter.setFont(font());
    painter.drawText(QRect(room.left(), top + headingSize.height() + gap, room.width(), room.bottom() - top),
                     flags, body);
    painter.restore();
}

void ImageView::drawOverlay(QPainter &painter) const
{
    if (!m_band.isEmpty()) {
        // The band is kept in picture pixels and mapped at each paint, so it stays on the same
        // part of the picture through zooming and scrolling.
        const QRectF band
            = QRectF(mapFromImage(m_band.topLeft()), mapFromImage(m_band.bottomRight())).normalized();
        painter.save();
        if (m_tool == ToolMode::Crop) {
            QPainterPath outside;
            outside.addRect(QRectF(viewport()->rect()));
            QPainterPath inside;
            inside.addRect(band);
            painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 128));
            painter.setPen(QPen(Qt::white, 1));
            // Half a point inward keeps the one point wide line inside the band instead of astride
            // its edge.
            painter.drawRect(band.adjusted(0.5, 0.5, -0.5, -0.5));
        } else {
            painter.fillRect(band, QColor(64, 128, 255, 48));
            painter.setPen(QPen(Qt::white, 1));
            painter.drawRect(band.adjusted(0.5, 0.5, -0.5, -0.5));
            // Black dashes over the solid white line keep the outline visible on light and dark
            // pictures alike.
            painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
            painter.drawRect(band.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        painter.restore();
    }
    if (!m_stroke.isEmpty()) {
        QPolygonF line;
        for (const QPointF &point : m_stroke)
            line << mapFromImage(point);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(
            QPen(m_annotationColor, strokeWidthInPoints, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A click without a move leaves one point, for which a polyline would draw nothing; the
        // round cap makes it a dot.
        if (line.size() == 1)
            painter.drawPoint(line.front());
        else
            painter.drawPolyline(line);
        painter.restore();
    }
}

void ImageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Only a view that both autoresizes and is still fitted changes its zoom; otherwise the zoom
    // stays and the ranges follow the new size.
    if (m_autoresizes && m_fitted)
        zoomImageToFit();
    else
        updateScrollBars();
}

bool ImageView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        updateScrollBars();
        break;
    case QEvent::NativeGesture: {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            m_fitted = false;
            // The gesture's value is the change since the last event, so 0.1 enlarges the present
            // zoom by a tenth.
            zoomAbout(m_zoom * (1 + gesture->value()), gesture->position());
            return true;
        }
        break;
    }
    case QEvent::Gesture: {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
                m_fitted = false;
                // This scale factor is also relative to the previous event. The centre point is in
                // screen coordinates and has to be mapped to the viewport to serve as anchor.
                zoomAbout(m_zoom * pinch->scaleFactor(), viewport()->mapFromGlobal(pinch->centerPoint()));
            }
            gestures->accept(pinch);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void ImageView::scrollContentsBy(int, int)
{
    // No pixels are moved here: deviceOrigin reads the new scroll values at the next paint, and
    // the overlay follows with it.
    viewport()->update();
}

double ImageView::rotationDrag(const QPointF &position, Qt::KeyboardModifiers modifiers) const
{
    const QSize size = m_picture.size();
    const QPointF centre = mapFromImage(QPointF(size.width() / 2.0, size.height() / 2.0));
    const QPointF from = m_pressPoint - centre, to = position - centre;
    double degrees = (std::atan2(to.y(), to.x()) - std::atan2(from.y(), from.x())) * 180 / std::numbers::pi;
    // Brings the difference into -180 to 180, so crossing the atan2 seam does not jump: from 170
    // to -170 degrees is -340, which becomes 20. The y axis points down, so positive is clockwise,
    // as in QPainter::rotate.
    degrees = std::remainder(degrees, 360.0);
    if (modifiers & Qt::ShiftModifier) {
        // The total is snapped and the existing rotation taken off again: at 10 degrees a drag of
        // 7 totals 17, snaps to 15 and returns 5.
        const double total = m_picture.rotation() + degrees;
        degrees = std::round(total / rotationSnapDegrees) * rotationSnapDegrees - m_picture.rotation();
    }
    return degrees;
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_picture.isNull()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // These three values stay fixed for the whole drag; moves are measured against them and not
    // against the previous move.
    m_pressPoint = event->position();
    m_pressScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    m_pressImage = mapToImage(m_pressPoint);
    m_dragging = true;
    switch (m_tool) {
    case ToolMode::Move:
        break;
    case ToolMode::Crop:
        // A press inside the pending rectangle keeps it, so that a double click there crops.
        if (m_band.contains(m_pressImage)) {
            // With the drag flag off, the following move and release leave the pending rectangle
            // as it is.
            m_dragging = false;
            break;
        }
        [[fallthrough]];
    case ToolMode::Select:
        m_band = {};
        break;
    case ToolMode::Rotate:
        m_liveRotation = 0;
        break;
    case ToolMode::Annotate:
        // Starting with the pressed point lets a plain click leave a dot.
        m_stroke = { m_pressImage };
        break;
    }
    updateCursor();
    viewport()->update();
}

void ImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPointF position = event->position();
    switch (m_tool) {
    case ToolMode::Move: {
        const QPointF moved = position - m_pressPoint;
        // Counting from the scroll value at the press keeps rounding from adding up, and content
        // moves with the pointer: 30 to the right from 100 gives 70.
        horizontalScrollBar()->setValue(m_pressScroll.x() - int(std::lround(moved.x())));
        verticalScrollBar()->setValue(m_pressScroll.y() - int(std::lround(moved.y())));
        break;
    }
    case ToolMode::Select:
    case ToolMode::Crop: {
        const QRectF bounds(QPointF(0, 0), QSizeF(m_picture.size()));
        // Normalizing allows a drag in any direction, and the intersection keeps the band on the
        // picture even when the pointer leaves it.
        m_band = QRectF(m_pressImage, mapToImage(position)).normalized().intersected(bounds);
        break;
    }
    case ToolMode::Rotate:
        m_liveRotation = rotationDrag(position, event->modifiers());
        break;
    case ToolMode::Annotate:
        m_stroke << mapToImage(position);
        break;
    }
    viewport()->update();
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // A drag that Escape or setImage ended has cleared m_dragging, so its release edits nothing.
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    switch (m_tool) {
    case ToolMode::Move:
        break;
    case ToolMode::Select:
    case ToolMode::Crop:
        // A band thinner than one picture pixel, such as a click leaves, counts as no selection.
        if (m_band.width() < 1 || m_band.height() < 1)
            m_band = {};
        break;
    case ToolMode::Rotate: {
        const double degrees = m_liveRotation;
        // Cleared before the rotation is baked in, so that neither a listener of imageEdited nor
        // the next paint sees the angle applied twice. A turn of 0 is not an edit.
        m_liveRotation = 0;
        if (degrees != 0) {
            m_picture.rotateBy(degrees);
            pictureEdited();
        }
        break;
    }
    case ToolMode::Annotate: {
        // Turns the stroke's width on screen into picture pixels: 3 points at ratio 2 and scale
        // 0.5 are 12 pixels. At ratio 1 and scale 8 it would be 0.375, so the minimum of 1
        // applies.
        const double width = std::max(1.0, strokeWidthInPoints * devicePixelRatioOfView() / drawingScale());
        m_picture.addStroke(m_stroke, m_annotationColor, width);
        // Has to follow addStroke, because it clears m_stroke.
        pictureEdited();
        break;
    }
    }
    updateCursor();
    viewport()->update();
}

void ImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Checked first, so a pending crop takes the double click before the edit panel can.
    if (m_tool == ToolMode::Crop && !m_band.isEmpty()) {
        cropToSelection();
        return;
    }
    if (m_doubleClickOpensEditPanel && !m_picture.isNull() && event->button() == Qt::LeftButton) {
        emit imageEditPanelRequested();
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void ImageView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const int delta = event->angleDelta().y();
    if (delta != 0) {
        m_fitted = false;
        // One notch of 120 is one zoom step of the square root of two.
        zoomAbout(m_zoom * std::pow(2.0, delta / 240.0), event->position());
    }
    event->accept();
}

void ImageView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape is used up only when there is something to drop; otherwise it goes on to the base
        // class.
        if (!m_band.isNull() || !m_stroke.isEmpty() || m_liveRotation != 0) {
            m_band = {};
            m_stroke.clear();
            m_liveRotation = 0;
            m_dragging = false;
            viewport()->update();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // When nothing was cropped, the key is passed on like an unhandled one.
        if (m_tool == ToolMode::Crop && cropToSelection())
            return;
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace lustrava
