#pragma once

#include "FilterImage.h"

#include <QPointF>
#include <QString>
#include <QTransform>

#include <functional>
#include <map>
#include <memory>
#include <variant>

namespace lustrava {

// A filter parameter: a picture, an affine transform, a point (filter vector) or a number.
using FilterValue = std::variant<std::monostate, FilterImage, QTransform, QPointF, double>;

// The filter framework's filter: parameters set by key ("inputImage", ...), the result read as
// "outputImage". Filters are made by name; an unknown name gives none. For callers that name filters by
// string; the built-in transforms are thin faces over FilterImage's typed calls, which code should use.
class Filter
{
public:
    virtual ~Filter() = default;

    static std::unique_ptr<Filter> filterWithName(const QString &name);
    using Factory = std::function<std::unique_ptr<Filter>()>;
    static void registerFilter(const QString &name, Factory factory);

    virtual void setDefaults() = 0;
    void setValue(const QString &key, FilterValue value) { m_values[key] = std::move(value); }
    FilterValue value(const QString &key) const;
    // "outputImage" is the only result key; anything else gives none.
    FilterImage valueForKey(const QString &key) const;

protected:
    virtual FilterImage outputImage() const = 0;
    FilterImage inputImage() const;
    double number(const QString &key, double fallback) const;
    QPointF point(const QString &key, QPointF fallback) const;

    std::map<QString, FilterValue> m_values;
};

} // namespace lustrava
