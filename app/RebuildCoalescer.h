#pragma once

#include <QObject>

#include <functional>

class QAbstractSlider;

namespace lustrava {

// A slider the user drags, steps with keys or the wheel, or pages with clicks can change its value
// many times before the event loop turns again. A rebuild for each value would queue rebuilds behind
// the input; here the moves of one turn share one rebuild, the last one asked for, run when the loop
// turns. Values the program sets still rebuild at once.
class RebuildCoalescer : public QObject
{
    Q_OBJECT

public:
    explicit RebuildCoalescer(QObject *parent = nullptr);

    // From now on the user's moves of this slider are coalesced.
    void watch(QAbstractSlider *slider);

    // Called from the slider's value change: runs rebuild now when the program set the value, or
    // keeps it, in place of any kept before, for the next turn of the loop when the user moved it.
    void request(QAbstractSlider *slider, std::function<void()> rebuild);

    bool isPending() const { return bool(m_pending); }

private:
    void runPending();

    // The slider whose next value change comes from the user's input.
    QAbstractSlider *m_userMove = nullptr;
    std::function<void()> m_pending;
};

} // namespace lustrava
