#pragma once

#include "platform/Result.h"

#include <QString>

#include <chrono>
#include <optional>
#include <variant>
#include <vector>

namespace lustrava {

// A script's result: text, a number, a truth value, a list of results, or something without a text
// value (an object, a function).
class ScriptDescriptor
{
public:
    enum class Type { Text, Number, Boolean, List, Other };

    static ScriptDescriptor text(QString value) { return ScriptDescriptor(Type::Text, std::move(value)); }
    static ScriptDescriptor number(double value);
    static ScriptDescriptor boolean(bool value);
    static ScriptDescriptor list(std::vector<ScriptDescriptor> items);
    static ScriptDescriptor other() { return ScriptDescriptor(Type::Other, {}); }

    Type descriptorType() const { return m_type; }
    // The items of a list; 0 for anything else.
    int numberOfItems() const { return int(m_items.size()); }
    // Items are numbered from 1; none outside 1 to numberOfItems().
    std::optional<ScriptDescriptor> descriptorAtIndex(int index) const;
    // The text of a text, number or truth value; none for a list or other.
    std::optional<QString> stringValue() const;

private:
    ScriptDescriptor(Type type, QString text) : m_type(type), m_text(std::move(text)) { }

    Type m_type;
    QString m_text;
    std::vector<ScriptDescriptor> m_items;
};

// The platform's script language is JavaScript (ECMAScript with its built-ins only: no files, no
// processes, no network). The result is the value of the last statement; an array stands for a list.
class Script
{
public:
    static constexpr std::chrono::milliseconds defaultTimeLimit { 5000 };

    // None when there is no source at all.
    static std::optional<Script> initWithSource(const QString &source);

    // Runs the script; a script still running after the time limit is stopped. Fails, with the reason,
    // when the script fails, is stopped or gives no value (undefined or null).
    Result<ScriptDescriptor> executeAndReturnError(std::chrono::milliseconds timeLimit
                                                   = defaultTimeLimit) const;

private:
    explicit Script(QString source) : m_source(std::move(source)) { }

    QString m_source;
};

} // namespace lustrava
