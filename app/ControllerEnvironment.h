#pragma once

#include "render/ReflectionEnvironment.h"

namespace lustrava {

class VorlaneDesktopController;

// What the compositor reads, answered by the application: the settings store (an unreadable value
// counts as missing, a finite one is clamped to its control's range), the background colour and the
// tilt slider.
class ControllerEnvironment : public ReflectionEnvironment
{
public:
    explicit ControllerEnvironment(const VorlaneDesktopController &controller) : m_controller(controller) { }

    std::optional<float> storedFloat(std::string_view key) const override;
    std::optional<bool> storedBool(std::string_view key) const override;
    Color backgroundColor() const override;
    std::optional<double> tiltSliderValue() const override;

private:
    const VorlaneDesktopController &m_controller;
};

} // namespace lustrava
