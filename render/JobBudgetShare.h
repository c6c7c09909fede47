#pragma once

#include "platform/Result.h"

#include <QByteArray>

#include <condition_variable>
#include <mutex>

namespace lustrava {

// One memory budget for the jobs of a batch that run at the same time: each holds its estimate
// (JobEstimate::bytes) from before its picture is read until its output is written, and a job waits until
// its share fits beside what the others hold, in the order the jobs asked. Running more jobs at once
// never raises the total. A job larger than the whole budget is refused by checkJobBudget with the total
// before it asks; one that asks anyway is held as the whole budget, so it runs alone.
class JobBudgetShare
{
public:
    explicit JobBudgetShare(double totalBytes);
    JobBudgetShare(const JobBudgetShare &) = delete;
    JobBudgetShare &operator=(const JobBudgetShare &) = delete;

    double total() const { return m_total; }

    class Lease
    {
    public:
        Lease() = default;
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&other) noexcept;
        ~Lease();
        double bytes() const { return m_bytes; }

    private:
        friend class JobBudgetShare;
        Lease(JobBudgetShare *share, double bytes) : m_share(share), m_bytes(bytes) { }
        void release();
        JobBudgetShare *m_share = nullptr;
        double m_bytes = 0;
    };

    // Waits for bytes to fit, then holds them until the lease ends.
    Lease take(double bytes);

private:
    void give(double bytes);

    const double m_total;
    std::mutex m_lock;
    std::condition_variable m_changed;
    double m_held = 0;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
};

// The environment variable that lowers a batch's budget, in megabytes (1,000,000 bytes).
inline constexpr char memoryBudgetVariable[] = "LUSTRAVA_MEMORY_BUDGET";

// The budget for the variable's value: jobMemoryBudget when it is empty, the value when it is lower (a
// higher one cannot raise it). Not a positive number of megabytes: the reason.
Result<double> batchMemoryBudget(const QByteArray &megabytes);

} // namespace lustrava
