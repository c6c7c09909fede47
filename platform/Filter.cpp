/*
 * Makes filters by string name and turns their keyed values into FilterImage calls. Names are
 * looked up in one shared table of factories behind a mutex, while a filter's values sit in its
 * own map without a lock. Reading outputImage computes the result anew from the values of that
 * moment, so input and parameters must be set first. A value that is absent or of another type
 * gives way to a fallback, with no error.
 */
#include "Filter.h"

#include <QMutex>

namespace lustrava {

namespace {

// "CIAffineTransform": the picture mapped by an affine transform (identity by default).
class AffineTransformFilter : public Filter
{
public:
    void setDefaults() override { m_values["inputTransform"] = QTransform(); }

protected:
    FilterImage outputImage() const override
    {
        const FilterValue t = value("inputTransform");
        const QTransform *transform = std::get_if<QTransform>(&t);
        return inputImage().affineTransform(transform ? *transform : QTransform());
    }
};

// "CIPerspectiveTransform": the picture's extent carried onto four corner points.
class PerspectiveTransformFilter : public Filter
{
public:
    void setDefaults() override
    {
        m_values["inputTopLeft"] = QPointF(118, 484);
        m_values["inputTopRight"] = QPointF(646, 507);
        m_values["inputBottomRight"] = QPointF(548, 140);
        m_values["inputBottomLeft"] = QPointF(155, 153);
    }

protected:
    FilterImage outputImage() const override
    {
        // Unset points all fall back to (0, 0), where the mapping has determinant 0 and no picture
        // comes out. filterWithName does not call setDefaults, so the caller must do so or set the
        // points.
        return inputImage().perspectiveTransform(point("inputTopLeft", {}), point("inputTopRight", {}),
                                                 point("inputBottomLeft", {}), point("inputBottomRight", {}));
    }
};

struct Registry
{
    QMutex mutex;
    std::map<QString, Filter::Factory> factories {
        { "CIAffineTransform",
          [] {
              return std::make_unique<AffineTransformFilter>();
          } },
        { "CIPerspectiveTransform",
          [] {
              return std::make_unique<PerspectiveTransformFilter>();
          } },
    };
};

// Built on the first call, which C++ makes thread-safe, so registration also works from static
// initialisers.
Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

std::unique_ptr<Filter> Filter::filterWithName(const QString &name)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = r.factories.find(name);
    if (it == r.factories.end())
        return nullptr;
    // Runs with the lock held, and QMutex is not recursive: a factory must not look up or register
    // filters itself.
    return it->second();
}

void Filter::registerFilter(const QString &name, Factory factory)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // Replaces the factory of a name already present, built-in or not.
    r.factories[name] = std::move(factory);
}

FilterValue Filter::value(const QString &key) const
{
    const auto it = m_values.find(key);
    return it == m_values.end() ? FilterValue {} : it->second;
}

FilterImage Filter::valueForKey(const QString &key) const
{
    if (key != QLatin1String("outputImage"))
        return {};
    return outputImage();
}

FilterImage Filter::inputImage() const
{
    const FilterValue v = value("inputImage");
    const FilterImage *image = std::get_if<FilterImage>(&v);
    return image ? *image : FilterImage();
}

double Filter::number(const QString &key, double fallback) const
{
    const FilterValue v = value(key);
    const double *d = std::get_if<double>(&v);
    return d ? *d : fallback;
}

QPointF Filter::point(const QString &key, QPointF fallback) const
{
    const FilterValue v = value(key);
    const QPointF *p = std::get_if<QPointF>(&v);
    return p ? *p : fallback;
}

} // namespace lustrava
