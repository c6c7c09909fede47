#pragma once

#include "platform/Color.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lustrava {

// What the compositor reads beyond its arguments: the stored settings, the viewer's background colour
// and the tilt slider. The application answers from its store, controller and slider; the renderer
// and the tests from plain values.
class ReflectionEnvironment
{
public:
    virtual ~ReflectionEnvironment() = default;
    // The stored value of a numeric key, or none when the store holds no such key.
    virtual std::optional<float> storedFloat(std::string_view key) const = 0;
    virtual std::optional<bool> storedBool(std::string_view key) const = 0;
    virtual Color backgroundColor() const = 0;
    // The tilt slider's value; none when there is no slider.
    virtual std::optional<double> tiltSliderValue() const = 0;

    // A numeric key as the store reads it: absent is 0.
    float floatValue(std::string_view key) const { return storedFloat(key).value_or(0.0f); }
};

// Settings held in memory.
class FixedEnvironment : public ReflectionEnvironment
{
public:
    // Every registered setting at its default, the tilt slider at the tilt's default, black background.
    static FixedEnvironment defaults();

    std::optional<float> storedFloat(std::string_view key) const override;
    std::optional<bool> storedBool(std::string_view key) const override;
    Color backgroundColor() const override { return m_background; }
    std::optional<double> tiltSliderValue() const override { return m_tilt; }

    void setFloat(std::string_view key, float value) { m_floats[std::string(key)] = value; }
    void removeKey(std::string_view key);
    void setBool(std::string_view key, bool value) { m_bools[std::string(key)] = value; }
    void setBackgroundColor(const Color &color) { m_background = color; }
    void setTiltSlider(std::optional<double> value) { m_tilt = value; }

private:
    std::map<std::string, float, std::less<>> m_floats;
    std::map<std::string, bool, std::less<>> m_bools;
    Color m_background = Color::black();
    std::optional<double> m_tilt;
};

} // namespace lustrava
