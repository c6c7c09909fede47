#include "Parallel.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>

namespace lustrava {

namespace {

// True on the pool's workers, and on a calling thread while it runs bands: a loop inside a band runs
// inline rather than waiting for threads that its own band may be holding.
thread_local bool insideBand = false;

// One parallelRows call: its bands, handed out from one counter to the caller and to every worker
// that joins.
struct Job
{
    const std::function<void(int, int)> &body;
    const int count;
    const int bands;
    const int helpersWanted; // workers that may join besides the caller
    int helpers = 0; // joined so far (under the pool's lock)
    int active = 0; // joined and not yet left (under the pool's lock)
    std::atomic<int> next { 0 };
    std::mutex failureLock;
    std::exception_ptr failure;

    bool open() const { return helpers < helpersWanted && next.load(std::memory_order_relaxed) < bands; }

    void runBands()
    {
        for (int b; (b = next.fetch_add(1, std::memory_order_relaxed)) < bands;) {
            try {
                body(int(qint64(count) * b / bands), int(qint64(count) * (b + 1) / bands));
            } catch (...) {
                std::lock_guard lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                next.store(bands, std::memory_order_relaxed);
            }
        }
    }
};

// Worker threads shared by every caller, started as jobs want them and ended after a while idle. A
// worker that cannot be started is simply not there: the caller does its bands.
class Pool
{
public:
    static Pool &instance()
    {
        // Never destroyed: its workers wait on it until the process ends.
        static Pool *const pool = new Pool;
        return *pool;
    }

    void run(Job &job)
    {
        {
            std::lock_guard lock(m_lock);
            m_jobs.push_back(&job);
            startWorkers(job.helpersWanted);
        }
        m_wake.notify_all();
        const bool outer = insideBand;
        insideBand = true;
        job.runBands();
        insideBand = outer;
        {
            std::unique_lock lock(m_lock);
            m_jobs.remove(&job);
            // Bands taken by workers may still be running; the job lives on this stack until they end.
            m_left.wait(lock, [&job] { return job.active == 0; });
        }
        if (job.failure)
            std::rethrow_exception(job.failure);
    }

private:
    // Under m_lock. Stops at the first thread the system refuses; a later job tries again.
    void startWorkers(int wanted)
    {
        while (m_workers < wanted) {
            try {
                std::thread([this] { work(); }).detach();
            } catch (...) {
                return;
            }
            ++m_workers;
        }
    }

    Job *openJob() const
    {
        for (Job *job : m_jobs)
            if (job->open())
                return job;
        return nullptr;
    }

    void work()
    {
        insideBand = true;
        std::unique_lock lock(m_lock);
        for (;;) {
            Job *job = nullptr;
            // A worker idle this long ends, and with it the scratch memory its bands kept per thread.
            if (!m_wake.wait_for(lock, idleLife, [&] { return (job = openJob()) != nullptr; })) {
                --m_workers;
                return;
            }
            ++job->helpers;
            ++job->active;
            lock.unlock();
            job->runBands();
            lock.lock();
            if (--job->active == 0)
                m_left.notify_all();
        }
    }

    static constexpr std::chrono::seconds idleLife { 30 };

    std::mutex m_lock;
    std::condition_variable m_wake; // workers wait here for a job
    std::condition_variable m_left; // callers wait here for their job's workers to leave
    std::list<Job *> m_jobs;
    int m_workers = 0;
};

} // namespace

int parallelism()
{
    return insideBand ? 1 : std::max(1, QThreadPool::globalInstance()->maxThreadCount());
}

void parallelRows(int count, const std::function<void(int, int)> &body, int minRowsPerBand)
{
    if (count <= 0)
        return;
    const int threads = parallelism();
    const int bands = std::clamp(count / std::max(1, minRowsPerBand), 1, threads * 4);
    if (bands <= 1 || threads <= 1) {
        body(0, count);
        return;
    }
    Job job { body, count, bands, std::min(threads, bands) - 1 };
    Pool::instance().run(job);
}

} // namespace lustrava
