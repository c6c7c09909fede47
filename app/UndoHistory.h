#pragma once

#include "platform/Color.h"
#include "platform/Image.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <optional>

namespace lustrava {

// Everything a step of Edit ▸ Undo puts back: the reflection settings as stored (a key that is absent
// stays absent), the viewer's background colour, and the picture with its names. Pictures are replaced
// whole, never changed in place, so holding the earlier ImageRef holds the earlier picture.
struct WindowState
{
    QMap<QString, float> floats;
    QMap<QString, bool> bools;
    Color background;
    ImageRef image;
    QString saveFilename;
    QString title;
    std::optional<Color> textPageColor;
    // How the preview was made (as its picture arrived, or rebuilt for a change), so that it is made
    // again to the byte; no part of the state itself.
    bool previewAsLoaded = false;

    bool operator==(const WindowState &other) const;
};

// The window's undo and redo over a QUndoStack. Each change is recorded after it was made, as the step
// from the state recorded last to the state now; undo and redo put a whole state back through restore.
//
// Bounds: at most stepLimit steps, and at most pictureStepLimit steps that change the picture, so that
// at most pictureStepLimit + 1 pictures are held, the current one included. A new picture step beyond
// that drops the oldest picture step and everything before it.
class UndoHistory : public QObject
{
public:
    using Capture = std::function<WindowState()>;
    using Restore = std::function<void(const WindowState &)>;

    static constexpr int stepLimit = 200;
    static constexpr int pictureStepLimit = 8;

    UndoHistory(Capture capture, Restore restore, QObject *parent = nullptr);

    // Forgets every step; the state now is where undo stops.
    void start();

    // The change just made, named as Edit ▸ Undo shows it ("Spread", "Reset", "Open"). Changes in a row
    // with the same run (a slider dragged or stepped with keys, picks in the colour panel) are one step
    // until endRun(), another step, or an undo or redo. Nothing when the state is as recorded last, and
    // nothing while a step is being put back (the restore's own changes are no steps).
    void record(const QString &name, const void *run = nullptr);
    // The next change starts a step of its own.
    void endRun();
    // The preview was made again with no change (the window shown, full screen): undo back to this
    // state makes it the same way.
    void previewRemade(bool asLoaded) { m_current.previewAsLoaded = asLoaded; }

    QUndoStack &stack() { return m_stack; }
    bool isRestoring() const { return m_restoring; }

private:
    class Step;
    void put(const WindowState &state);
    // Makes room for one more picture step.
    void dropOldPictureSteps();

    Capture m_capture;
    Restore m_restore;
    QUndoStack m_stack;
    WindowState m_current;
    // The step that the next change of its run joins.
    Step *m_open = nullptr;
    bool m_restoring = false;
};

} // namespace lustrava
