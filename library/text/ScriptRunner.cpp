#include "ScriptRunner.h"

#include <QJSEngine>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace lustrava {

namespace {

// At most this many values of a result, and lists this deep, are described, so that huge, deeply
// nested or cyclic arrays stay cheap; a list cut short keeps its first items.
constexpr int maxDescribedValues = 1 << 16;
constexpr int maxListDepth = 64;

ScriptDescriptor describe(const QJSValue &value, int &budget, int depth = 0)
{
    --budget;
    if (value.isString())
        return ScriptDescriptor::text(value.toString());
    if (value.isNumber())
        return ScriptDescriptor::number(value.toNumber());
    if (value.isBool())
        return ScriptDescriptor::boolean(value.toBool());
    if (value.isArray() && depth < maxListDepth) {
        std::vector<ScriptDescriptor> items;
        const quint32 length = value.property(QStringLiteral("length")).toUInt();
        for (quint32 i = 0; i < length && budget > 0; ++i)
            items.push_back(describe(value.property(i), budget, depth + 1));
        return ScriptDescriptor::list(std::move(items));
    }
    return ScriptDescriptor::other();
}

// Interrupts the engine when the time limit passes before the script ends.
class Watchdog
{
public:
    Watchdog(QJSEngine &engine, std::chrono::milliseconds limit)
        : m_thread([this, &engine, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  m_fired = true;
                  engine.setInterrupted(true);
              }
          })
    { }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    bool fired()
    {
        std::lock_guard lock(m_mutex);
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    bool m_fired = false;
    std::thread m_thread;
};

} // namespace

ScriptDescriptor ScriptDescriptor::number(double value)
{
    return ScriptDescriptor(Type::Number, QJSValue(value).toString());
}

ScriptDescriptor ScriptDescriptor::boolean(bool value)
{
    return ScriptDescriptor(Type::Boolean, value ? QStringLiteral("true") : QStringLiteral("false"));
}

ScriptDescriptor ScriptDescriptor::list(std::vector<ScriptDescriptor> items)
{
    ScriptDescriptor d(Type::List, {});
    d.m_items = std::move(items);
    return d;
}

std::optional<ScriptDescriptor> ScriptDescriptor::descriptorAtIndex(int index) const
{
    if (index < 1 || index > numberOfItems())
        return std::nullopt;
    return m_items[size_t(index - 1)];
}

std::optional<QString> ScriptDescriptor::stringValue() const
{
    if (m_type == Type::List || m_type == Type::Other)
        return std::nullopt;
    return m_text;
}

std::optional<Script> Script::initWithSource(const QString &source)
{
    if (source.isNull())
        return std::nullopt;
    return Script(source);
}

Result<ScriptDescriptor> Script::executeAndReturnError(std::chrono::milliseconds timeLimit) const
{
    // A fresh engine each run: no state survives between scripts, and no extension (console, files,
    // timers) is installed.
    QJSEngine engine;
    QJSValue result;
    std::optional<ScriptDescriptor> described;
    bool stopped = false;
    {
        // Reading the result can run script code too (getters), so it happens under the watchdog.
        Watchdog watchdog(engine, timeLimit);
        result = engine.evaluate(m_source);
        if (!result.isError() && !engine.hasError() && !result.isUndefined() && !result.isNull()) {
            int budget = maxDescribedValues;
            described = describe(result, budget);
        }
        stopped = watchdog.fired();
    }
    if (stopped)
        return Failure { QStringLiteral("The script was stopped after %1 ms.").arg(timeLimit.count()) };
    if (result.isError() || engine.hasError())
        return Failure { result.toString() };
    if (result.isUndefined() || result.isNull() || !described)
        return Failure { QStringLiteral("The script gave no result.") };
    return *described;
}

} // namespace lustrava
