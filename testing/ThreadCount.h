#pragma once

#include <QThreadPool>

namespace lustrava::testing {

// Sets the shared pool's thread count for a scope, so that a test can check that bytes do not depend
// on it.
class ThreadCount
{
public:
    explicit ThreadCount(int n) : m_old(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(n);
    }
    ~ThreadCount() { QThreadPool::globalInstance()->setMaxThreadCount(m_old); }
    ThreadCount(const ThreadCount &) = delete;
    ThreadCount &operator=(const ThreadCount &) = delete;

private:
    int m_old;
};

} // namespace lustrava::testing
