#pragma once

#include <algorithm>
#include <iterator>
#include <map>

namespace lustrava {

// A small value for each of a count of rows, kept as runs of equal values: what it holds follows the
// number of changes, never the number of rows, so a picture a hundred million rows tall costs no more
// than a square one. Not for writing from several threads at once; reading is.
template<typename Value>
class RowRuns
{
public:
    RowRuns(int rows, Value value) : m_rows(rows) { m_runs.emplace(0, value); }

    // The value of row y, 0 <= y < rows.
    Value at(int y) const { return std::prev(m_runs.upper_bound(y))->second; }

    // Rows [first, end) take the value.
    void assign(int first, int end, Value value)
    {
        first = std::max(first, 0);
        end = std::min(end, m_rows);
        if (first >= end)
            return;
        const bool more = end < m_rows;
        const Value after = more ? at(end) : value;
        m_runs.erase(m_runs.lower_bound(first), m_runs.upper_bound(end));
        m_runs[first] = value;
        if (more)
            m_runs[end] = after;
        // Runs of the same value side by side are one.
        auto here = m_runs.find(first);
        if (here != m_runs.begin() && std::prev(here)->second == value)
            here = m_runs.erase(here);
        else
            ++here;
        if (here != m_runs.end() && here->second == value)
            m_runs.erase(here);
    }

    // Calls f(first, end, value) for each run of rows within [first, end), in order.
    template<typename F>
    void forEach(int first, int end, F f) const
    {
        first = std::max(first, 0);
        end = std::min(end, m_rows);
        for (auto it = std::prev(m_runs.upper_bound(first)); first < end; ++it) {
            const auto next = std::next(it);
            const int stop = std::min(end, next == m_runs.end() ? m_rows : next->first);
            f(first, stop, it->second);
            first = stop;
        }
    }

    int runCount() const { return int(m_runs.size()); }

private:
    int m_rows;
    std::map<int, Value> m_runs; // each run's first row and value, up to the next run's first row
};

} // namespace lustrava
