#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Strings printed as text, not as code units, when an expectation fails.

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    for (const QString &s : list) {
        *os << ' ';
        PrintTo(s, os);
    }
    *os << " }";
}
