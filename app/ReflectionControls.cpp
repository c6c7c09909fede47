#include "ReflectionControls.h"

#include "SettingValues.h"

#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QWidget>

#include <cmath>

namespace lustrava {

ReflectionControls::ReflectionControls(SettingsStore &store, Action action, QObject *parent)
    : QObject(parent), m_store(store), m_action(std::move(action))
{ }

void ReflectionControls::bind(QWidget *window, QCheckBox *applyBackgroundColorButton)
{
    m_controls.clear();
    m_applyBackgroundColorButton = applyBackgroundColorButton;
    if (!window)
        return;
    for (const ReflectionSetting &setting : reflectionSettings) {
        if (setting.type != SettingType::Float)
            continue;
        const QString key = settingKey(setting);
        auto *slider = window->findChild<QSlider *>(key + QLatin1String("Slider"));
        auto *field = window->findChild<QLineEdit *>(key + QLatin1String("TextField"));
        if (slider || field)
            m_controls.push_back({ &setting, slider, field });
        if (setting.key == "imagePerspective")
            m_tiltSlider = slider;
    }
    for (const Controls &controls : m_controls) {
        const ReflectionSetting &setting = *controls.setting;
        if (QSlider *slider = controls.slider) {
            const QSignalBlocker blocker(slider);
            slider->setRange(sliderPosition(setting.minimum), sliderPosition(setting.maximum));
            slider->setSingleStep(sliderStepsPerUnit);
            slider->setPageStep(sliderStepsPerUnit * 10);
            slider->setTracking(true);
            connect(slider, &QSlider::valueChanged, this, [this, controls] { sliderMoved(controls); });
        }
        if (QLineEdit *field = controls.textField) {
            auto *validator = new QDoubleValidator(setting.minimum, setting.maximum, 6, field);
            validator->setNotation(QDoubleValidator::StandardNotation);
            validator->setLocale(QLocale::c());
            field->setValidator(validator);
            connect(field, &QLineEdit::editingFinished, this, [this, controls] { textEdited(controls); });
        }
        show(controls, shownFloat(m_store, setting));
    }
    if (QCheckBox *button = m_applyBackgroundColorButton) {
        const ReflectionSetting &setting = *findReflectionSetting("applyBackgroundColor");
        const QSignalBlocker blocker(button);
        button->setChecked(m_store.boolValue(settingKey(setting)).value_or(false));
        connect(button, &QCheckBox::toggled, this, [this, &setting, button](bool on) {
            m_store.setBool(settingKey(setting), on);
            m_action(setting, button);
        });
    }
}

void ReflectionControls::show(const Controls &controls, float value)
{
    if (QSlider *slider = controls.slider) {
        const QSignalBlocker blocker(slider);
        slider->setValue(sliderPosition(value));
        if (slider == m_tiltSlider) {
            m_tilt = double(value);
            m_tiltPosition = slider->value();
        }
    }
    if (controls.textField)
        controls.textField->setText(formattedSettingValue(value));
}

void ReflectionControls::sliderMoved(const Controls &controls)
{
    // The store holds the new value before the action reads it.
    const float value = sliderSettingValue(controls.slider->value());
    m_store.setFloat(settingKey(*controls.setting), value);
    if (controls.slider == m_tiltSlider) {
        m_tilt = double(value);
        m_tiltPosition = controls.slider->value();
    }
    if (controls.textField)
        controls.textField->setText(formattedSettingValue(value));
    m_action(*controls.setting, controls.slider);
}

void ReflectionControls::textEdited(const Controls &controls)
{
    const ReflectionSetting &setting = *controls.setting;
    bool ok = false;
    const double typed = QLocale::c().toDouble(controls.textField->text().trimmed(), &ok);
    if (!ok || !std::isfinite(typed)) {
        controls.textField->setText(formattedSettingValue(shownFloat(m_store, setting)));
        return;
    }
    const float value = std::clamp(float(typed), setting.minimum, setting.maximum);
    const std::optional<float> before = usableStoredFloat(m_store, setting);
    controls.textField->setText(formattedSettingValue(value));
    if (before && *before == value)
        return;
    m_store.setFloat(settingKey(setting), value);
    if (controls.slider) {
        const QSignalBlocker blocker(controls.slider);
        controls.slider->setValue(sliderPosition(value));
    }
    m_action(setting, controls.textField);
}

void ReflectionControls::resetToDefaults()
{
    m_store.flush();
    m_store.reload();
    for (const QString &key : m_store.keys())
        m_store.remove(key);
    for (const ReflectionSetting &setting : reflectionSettings) {
        if (setting.type != SettingType::Float || !setting.registered)
            continue;
        m_store.setFloat(settingKey(setting), setting.defaultValue);
        for (const Controls &controls : m_controls) {
            if (controls.setting == &setting)
                show(controls, setting.defaultValue);
        }
    }
    m_store.setBool(settingKey(*findReflectionSetting("applyBackgroundColor")), false);
    if (m_applyBackgroundColorButton) {
        const QSignalBlocker blocker(m_applyBackgroundColorButton);
        m_applyBackgroundColorButton->setChecked(false);
    }
    m_store.flush();
}

std::optional<double> ReflectionControls::tiltSliderValue() const
{
    if (!m_tiltSlider)
        return std::nullopt;
    return double(m_tiltSlider->value()) / sliderStepsPerUnit;
}

} // namespace lustrava
