/*
 * Shares one memory total among jobs on several threads, and works out that total from a text
 * value. take draws a ticket and blocks until its number is served and its bytes fit; the returned
 * Lease gives them back when it ends or is assigned over, which wakes the waiters. A Lease holds a
 * plain pointer, so the share must outlive it.
 */
#include "JobBudgetShare.h"

#include "JobBudget.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace lustrava {

JobBudgetShare::JobBudgetShare(double totalBytes) : m_total(totalBytes) { }

JobBudgetShare::Lease JobBudgetShare::take(double bytes)
{
    const double share = std::clamp(bytes, 0.0, m_total);
    std::unique_lock lock(m_lock);
    const quint64 ticket = m_nextTicket++;
    // In turn, so that a large job is not passed for ever by smaller ones; with nothing held, any job fits.
    m_changed.wait(lock, [&] { return ticket == m_serving && (m_held == 0 || m_held + share <= m_total); });
    m_held += share;
    ++m_serving;
    // The next ticket may fit too. All waiters are woken because only one of them holds that
    // number, and a single wake-up could reach another.
    m_changed.notify_all();
    return Lease(this, share);
}

void JobBudgetShare::give(double bytes)
{
    {
        const std::lock_guard lock(m_lock);
        m_held = std::max(0.0, m_held - bytes);
    }
    m_changed.notify_all();
}

JobBudgetShare::Lease::Lease(Lease &&other) noexcept : m_share(other.m_share), m_bytes(other.m_bytes)
{
    // The emptied source returns nothing later, so the bytes are given back once.
    other.m_share = nullptr;
}

JobBudgetShare::Lease &JobBudgetShare::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        release();
        m_share = other.m_share;
        m_bytes = other.m_bytes;
        other.m_share = nullptr;
    }
    return *this;
}

JobBudgetShare::Lease::~Lease()
{
    release();
}

void JobBudgetShare::Lease::release()
{
    if (m_share)
        m_share->give(m_bytes);
    m_share = nullptr;
}

Result<double> batchMemoryBudget(const QByteArray &megabytes)
{
    if (megabytes.isEmpty())
        return jobMemoryBudget;
    bool ok = false;
    const double value = megabytes.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return Failure { QStringLiteral("%1 is \"%2\"; give the memory budget in megabytes, such as 2000")
                             .arg(QLatin1String(memoryBudgetVariable), QString::fromLocal8Bit(megabytes)) };
    // 3000 gives 3e9 bytes; 5000 would give 5e9 and is cut to 4e9.
    return std::min(jobMemoryBudget, value * 1e6);
}

} // namespace lustrava
