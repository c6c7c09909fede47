#include "UndoHistory.h"

#include <vector>

namespace lustrava {

bool WindowState::operator==(const WindowState &other) const
{
    return floats == other.floats && bools == other.bools && background == other.background
        && image == other.image && saveFilename == other.saveFilename && title == other.title
        && textPageColor == other.textPageColor;
}

class UndoHistory::Step : public QUndoCommand
{
public:
    Step(UndoHistory &history, WindowState before, WindowState after, const QString &name, const void *run)
        : QUndoCommand(name), m_history(history), m_before(std::move(before)), m_after(std::move(after)),
          m_run(run)
    { }

    ~Step() override
    {
        if (m_history.m_open == this)
            m_history.m_open = nullptr;
    }

    Step *copy() const { return new Step(m_history, m_before, m_after, text(), nullptr); }
    bool changesPicture() const { return m_before.image != m_after.image; }

    // Steps with a run may join the open step; the rest never merge.
    int id() const override { return m_run ? 1 : -1; }

    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const Step *>(other);
        if (m_history.m_open != this || next->m_run != m_run)
            return false;
        m_after = next->m_after;
        // A run that ends where it began is no step.
        setObsolete(m_after == m_before);
        return true;
    }

    void undo() override { m_history.put(m_before); }

    void redo() override
    {
        // Pushed after the change was made: the first redo has nothing to do.
        if (!m_done) {
            m_done = true;
            return;
        }
        m_history.put(m_after);
    }

    const void *run() const { return m_run; }

private:
    UndoHistory &m_history;
    WindowState m_before;
    WindowState m_after;
    const void *m_run;
    bool m_done = false;
};

UndoHistory::UndoHistory(Capture capture, Restore restore, QObject *parent)
    : QObject(parent), m_capture(std::move(capture)), m_restore(std::move(restore))
{
    m_stack.setUndoLimit(stepLimit);
}

void UndoHistory::start()
{
    m_stack.clear();
    m_open = nullptr;
    m_current = m_capture();
}

void UndoHistory::record(const QString &name, const void *run)
{
    if (m_restoring)
        return;
    WindowState now = m_capture();
    if (now == m_current)
        return;
    // A new picture's preview is made as it arrives; any other change rebuilds it (the capture may run
    // before that rebuild).
    now.previewAsLoaded = now.image != m_current.image;
    auto *step = new Step(*this, m_current, now, name, run);
    m_current = std::move(now);
    if (step->changesPicture())
        dropOldPictureSteps();
    const QUndoCommand *top = m_stack.index() > 0 ? m_stack.command(m_stack.index() - 1) : nullptr;
    const bool joins = run && m_open && top == m_open && m_open->run() == run;
    m_stack.push(step); // joined, the stack deletes it
    if (!joins)
        m_open = run ? step : nullptr;
}

void UndoHistory::endRun()
{
    m_open = nullptr;
}

void UndoHistory::put(const WindowState &state)
{
    m_open = nullptr;
    m_restoring = true;
    m_restore(state);
    m_restoring = false;
    m_current = state;
}

void UndoHistory::dropOldPictureSteps()
{
    const int end = m_stack.index();
    int pictures = 0;
    int oldest = -1;
    for (int i = end - 1; i >= 0; --i) {
        if (static_cast<const Step *>(m_stack.command(i))->changesPicture()) {
            ++pictures;
            oldest = i;
        }
    }
    if (pictures < pictureStepLimit)
        return;
    // The stack drops only from its bottom by its own limit: the steps kept are pushed again.
    std::vector<Step *> kept;
    for (int i = oldest + 1; i < end; ++i)
        kept.push_back(static_cast<const Step *>(m_stack.command(i))->copy());
    m_stack.clear();
    m_open = nullptr;
    for (Step *step : kept)
        m_stack.push(step);
}

} // namespace lustrava
