#pragma once

#include <QtGlobal>

namespace lustrava {

// For tests: while it lives, tilted composites of canvases of at least fromPixels are made without the
// canvas (normally only large ones), so that small cases check that road. Not for use while other
// threads render.
class ScopedTiltWithoutCanvasForTesting
{
public:
    explicit ScopedTiltWithoutCanvasForTesting(qint64 fromPixels);
    ~ScopedTiltWithoutCanvasForTesting();
    ScopedTiltWithoutCanvasForTesting(const ScopedTiltWithoutCanvasForTesting &) = delete;
    ScopedTiltWithoutCanvasForTesting &operator=(const ScopedTiltWithoutCanvasForTesting &) = delete;

private:
    qint64 m_previous;
};

} // namespace lustrava
