#pragma once

#include "render/ReflectionEnvironment.h"

#include <QEventLoop>

#include <functional>
#include <optional>
#include <system_error>
#include <thread>

namespace lustrava {

// The environment's settings as they are now, in memory, for work on another thread: the
// application's own environment reads the settings store and the tilt slider, which belong to the
// window's thread.
FixedEnvironment frozenEnvironment(const ReflectionEnvironment &environment);

// Runs the work on a thread of its own while the calling (window) thread goes on handling all but
// user input, so that the window repaints and answers the desktop; returns the work's result once it
// is done. The work must touch nothing the window's thread uses meanwhile. When no thread can be
// started the work runs on the calling thread, so it is done either way.
template<typename Value>
Value runOffTheWindow(const std::function<Value()> &work)
{
    std::optional<Value> result;
    QEventLoop loop;
    try {
        std::thread worker([&] {
            result.emplace(work());
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        // Input waits until the work is done: nothing the user does acts on a half-made result.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker.join();
    } catch (const std::system_error &) {
        result.emplace(work());
    }
    return std::move(*result);
}

} // namespace lustrava
