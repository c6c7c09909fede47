#include "RebuildCoalescer.h"

#include <QAbstractSlider>

namespace lustrava {

RebuildCoalescer::RebuildCoalescer(QObject *parent) : QObject(parent) { }

void RebuildCoalescer::watch(QAbstractSlider *slider)
{
    // Every change the user makes goes through an action, announced before the value is set; a
    // value the program sets announces none. The action changes the value only when the new
    // position differs, so no stale mark is left for a later change by the program.
    connect(slider, &QAbstractSlider::actionTriggered, this,
            [this, slider] { m_userMove = slider->sliderPosition() != slider->value() ? slider : nullptr; });
    connect(slider, &QObject::destroyed, this, [this, slider] {
        if (m_userMove == slider)
            m_userMove = nullptr;
    });
}

void RebuildCoalescer::request(QAbstractSlider *slider, std::function<void()> rebuild)
{
    const bool byUser = slider && slider == m_userMove;
    m_userMove = nullptr;
    if (!byUser) {
        rebuild();
        return;
    }
    const bool posted = isPending();
    m_pending = std::move(rebuild);
    if (!posted)
        QMetaObject::invokeMethod(this, &RebuildCoalescer::runPending, Qt::QueuedConnection);
}

void RebuildCoalescer::runPending()
{
    // Taken first: the rebuild may run the event loop, and moves made meanwhile ask for the next.
    const std::function<void()> rebuild = std::move(m_pending);
    m_pending = nullptr;
    if (rebuild)
        rebuild();
}

} // namespace lustrava
