#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace lustrava {

// Why an operation could not make its result, in words for the user ("No space left on device").
struct Failure
{
    QString reason;
};

// The one result of fallible I/O: a value, or the user-facing reason it could not be made.
//   Result<QByteArray> encode(...);   return bytes;   return Failure { tr("...") };
//   if (!result) show(result.reason());
template<typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) { }
    Result(Failure failure) : m_reason(std::move(failure.reason)) { }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only on success.
    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T *operator->() const { return &*m_value; }
    const T &operator*() const & { return *m_value; }

    T valueOr(T fallback) const & { return m_value ? *m_value : std::move(fallback); }

    // Empty on success.
    const QString &reason() const { return m_reason; }

private:
    std::optional<T> m_value;
    QString m_reason;
};

// Success or the reason, for operations without a value.
template<>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_failed(true), m_reason(std::move(failure.reason)) { }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const QString &reason() const { return m_reason; }

private:
    bool m_failed = false;
    QString m_reason;
};

using Status = Result<void>;

} // namespace lustrava
