#pragma once

#include "ScaledCache.h"
#include "ShownPart.h"
#include "ToolMode.h"
#include "ViewerPicture.h"

#include "platform/Bitmap.h"
#include "platform/Color.h"

#include <QAbstractScrollArea>
#include <QPolygonF>
#include <QVariantMap>

#include <optional>

namespace lustrava {

// The image viewer: shows one bitmap with zoom, scrolling and tool modes, its transparent parts over a
// checkerboard inside its rectangle, a background colour around it (a checkerboard where the colour is
// clear). Zoom factor 1 is one picture pixel per device pixel. Only the visible part is drawn, from
// pixels scaled once per zoom and drawn over the board.
class ImageView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr double minimumZoom = 1.0 / 64;
    static constexpr double maximumZoom = 64;

    explicit ImageView(QWidget *parent = nullptr);

    // Shows the bitmap from now on; the edits of the previous picture are dropped, the zoom stays.
    void setImage(const Bitmap &image, const QVariantMap &imageProperties = {});
    // Shows no picture and, inside the view, why there is none; cleared by the next setImage.
    void showNoImage(const QString &why);
    // Why no picture is shown, as showNoImage was told; empty while a picture is shown.
    QString noImageReason() const { return m_noImageReason; }
    // The picture shown now with its crop, rotation and strokes, or none.
    Bitmap image() const { return m_picture.shown(); }
    QVariantMap imageProperties() const { return m_properties; }

    // Shows only that part of the picture, at the same zoom and place, until showWhole or the next
    // setImage; nothing is scaled again for it, and image() stays the whole picture. Ignored while no
    // picture is shown or after a tool edited it (the part no longer lies where it did).
    void showOnlyPart(const ShownPart &part);
    void showWhole();
    bool showsOnlyPart() const { return m_part.has_value(); }

    // The area pictures are shown in, in points, as it is without scroll bars.
    QRectF visibleRect() const;

    double zoomFactor() const { return m_zoom; }
    // Zooms about the centre of the view, within the zoom limits.
    void setZoomFactor(double zoom);

    ToolMode currentToolMode() const { return m_tool; }
    void setCurrentToolMode(ToolMode mode);

    Color backgroundColor() const { return m_background; }
    void setBackgroundColor(const Color &color);

    QColor annotationColor() const { return m_annotationColor; }
    void setAnnotationColor(const QColor &color) { m_annotationColor = color; }

    bool doubleClickOpensImageEditPanel() const { return m_doubleClickOpensEditPanel; }
    void setDoubleClickOpensImageEditPanel(bool opens) { m_doubleClickOpensEditPanel = opens; }
    bool autohidesScrollers() const { return m_autohidesScrollers; }
    void setAutohidesScrollers(bool autohides);
    bool autoresizes() const { return m_autoresizes; }
    // With autoresizing on, a picture zoomed to fit stays fitted when the view changes size.
    void setAutoresizes(bool autoresizes) { m_autoresizes = autoresizes; }

    // The selection of the select tool, or the pending rectangle of the crop tool, in picture pixels.
    QRectF selectionRect() const { return m_band; }
    void clearSelection();
    // Crops the shown picture to the crop tool's rectangle; false when there is none.
    bool cropToSelection();

    // Where a point of the view lies on the picture, in picture pixels, and back.
    QPointF mapToImage(const QPointF &viewPoint) const;
    QPointF mapFromImage(const QPointF &imagePoint) const;

public slots:
    void zoomImageToFit(QObject *sender = nullptr);
    void zoomImageToActualSize(QObject *sender = nullptr);

signals:
    void zoomFactorChanged(double zoom);
    // setImage showed a picture, or showNoImage none.
    void imageChanged();
    // The picture changed under a tool (crop, rotation, stroke).
    void imageEdited();
    // A double click asked for the edit panel (only when that is switched on).
    void imageEditPanelRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double devicePixelRatioOfView() const;
    // Device pixels per picture pixel as drawn: the zoom, or exactly 1 when that is less than a
    // pixel away, so a picture fitted to its own size is drawn without resampling.
    double drawingScale() const;
    QSize scaledSize() const;
    // The view's points the shown picture covers, partial points included.
    QRect pictureArea() const;
    QPoint deviceOrigin() const;
    void zoomAbout(double zoom, const QPointF &anchor);
    void updateScrollBars();
    void updateCursor();
    void drawBackground(QPainter &painter, const QRect &area) const;
    // What the picture's transparent parts are drawn over, in device pixels.
    Checkerboard pictureBoard() const;
    void drawOverlay(QPainter &painter) const;
    void drawNoImageReason(QPainter &painter) const;
    double rotationDrag(const QPointF &position, Qt::KeyboardModifiers modifiers) const;
    void pictureEdited();
    // The piece as showOnlyPart shows it, made once for each piece.
    const QImage &partOfPiece(const ScaledCache::Piece &piece);

    ViewerPicture m_picture;
    QVariantMap m_properties;
    QString m_noImageReason;
    ScaledCache m_cache;
    std::optional<ShownPart> m_part;
    bool m_edited = false;
    QImage m_partPixels;
    qint64 m_partOf = 0; // the cache key of the piece m_partPixels was made from
    QRect m_partArea;
    double m_zoom = 1;
    bool m_fitted = false;
    ToolMode m_tool = ToolMode::Move;
    Color m_background = Color::black();
    QColor m_annotationColor = QColor(255, 59, 48);
    bool m_doubleClickOpensEditPanel = true;
    bool m_autohidesScrollers = true;
    bool m_autoresizes = false;

    // The drag in progress.
    bool m_dragging = false;
    QPointF m_pressPoint; // view coordinates
    QPoint m_pressScroll; // scroll bar values at the press
    QPointF m_pressImage; // picture pixels
    QRectF m_band; // selection or crop rectangle, picture pixels
    QPolygonF m_stroke; // picture pixels
    double m_liveRotation = 0;
};

} // namespace lustrava
