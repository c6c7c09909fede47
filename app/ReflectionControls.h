#pragma once

#include "platform/Result.h"
#include "render/ReflectionSettings.h"

#include "RebuildCoalescer.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QSlider;
class QWidget;

namespace lustrava {

class SettingsStore;

// The reflection settings' sliders, text fields and check box: they show the stored values and store
// the user's changes before the setting's action runs.
class ReflectionControls : public QObject
{
public:
    // A numeric setting's slider and text field.
    struct Controls
    {
        const ReflectionSetting *setting;
        QSlider *slider;
        QLineEdit *textField;
    };
    // Runs after a control stored its new value: the tilt's action or the rebuild.
    using Action = std::function<void(const ReflectionSetting &setting, QObject *sender)>;

    ReflectionControls(SettingsStore &store, Action action, QObject *parent = nullptr);

    // Finds the controls among the window's children by the settings' keys, gives them their ranges
    // and the stored values, and connects them.
    void bind(QWidget *window, QCheckBox *applyBackgroundColorButton);
    const std::vector<Controls> &controls() const { return m_controls; }

    // reset: every key of the store removed, the defaults stored and shown, the switch off; how
    // writing them into the file went.
    // Every key of the store goes but the kept ones (state that is no reflection setting).
    Status resetToDefaults(const QStringList &kept);

    // Stores the values of those numeric settings (by their keys) and shows them, without their
    // actions: the caller rebuilds once for all of them.
    void setValues(const std::map<std::string, float> &values);

    // The tilt as its slider holds it: the exact value typed or stored, as long as the slider has not
    // moved since; none when there is no tilt slider.
    std::optional<double> tiltSliderValue() const;

private:
    void sliderMoved(const Controls &controls);
    void textEdited(const Controls &controls);
    void show(const Controls &controls, float value);

    SettingsStore &m_store;
    Action m_action;
    // The sliders' rebuilds while the user moves them.
    RebuildCoalescer m_sliderRebuilds;
    std::vector<Controls> m_controls;
    QCheckBox *m_applyBackgroundColorButton = nullptr;
    QSlider *m_tiltSlider = nullptr;
    // The tilt's exact value and the slider position it was shown at.
    double m_tilt = 0;
    int m_tiltPosition = 0;
};

} // namespace lustrava
