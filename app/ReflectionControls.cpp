/*
 * Ties the sliders, text fields and check box of a window to the settings store. bind() finds and
 * connects them; from then on a slider's move goes through sliderMoved() and a typed number
 * through textEdited(), and both store the value before the action runs, the slider's by way of
 * the coalescer. Values set by the program go through show(), which keeps the slider silent so
 * that they do not come back as user changes. show() and sliderMoved() also record the exact tilt
 * that tiltSliderValue() returns.
 */
#include "ReflectionControls.h"

#include "SettingValues.h"

#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QValidator>
#include <QWidget>

#include <cmath>

namespace lustrava {

namespace {

// Takes a decimal number in the controls' range or not, so that Return always reaches the field's
// handler, which clamps. Anything else may be typed but is not taken: Return or leaving the field shows
// the value again. Dropping the keys that make no number would turn "12,5" into 125 and "1e" into 1.
class DecimalValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &) const override
    {
        return typedSettingValue(input, locale()) ? Acceptable : Intermediate;
    }
};

// A field left with text that is no number (empty, a lone sign, letters) shows the value again.
class UnfinishedTextRestorer : public QObject
{
public:
    // The field is the parent, so the filter is deleted with it and nobody has to keep a pointer
    // to it.
    UnfinishedTextRestorer(QLineEdit *field, std::function<void()> restore)
        : QObject(field), m_field(field), m_restore(std::move(restore))
    {
        field->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        const bool leaving = event->type() == QEvent::FocusOut
            || (event->type() == QEvent::KeyPress
                && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
                    || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter));
        // QLineEdit does not emit editingFinished for text its validator finds unacceptable, so
        // textEdited() never sees such text and the value has to be put back here.
        if (leaving && !m_field->hasAcceptableInput())
            m_restore();
        // The event is only watched: the field still needs it to lose focus or handle Return.
        return false;
    }

private:
    QLineEdit *m_field;
    std::function<void()> m_restore;
};

} // namespace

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
        // The widgets' object names are the link to the settings: "imagePerspective" needs
        // "imagePerspectiveSlider" and "imagePerspectiveTextField". A setting with just one of the
        // two is bound all the same.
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
            // A new range can move the slider's value into it, which must not be announced as a
            // change.
            const QSignalBlocker blocker(slider);
            slider->setRange(sliderPosition(setting.minimum), sliderPosition(setting.maximum));
            slider->setSingleStep(sliderStepsPerUnit);
            slider->setPageStep(sliderStepsPerUnit * 10);
            slider->setTracking(true);
            m_sliderRebuilds.watch(slider);
            // The lambda copies the struct of pointers, so it does not depend on the element
            // staying in place in m_controls.
            connect(slider, &QSlider::valueChanged, this, [this, controls] { sliderMoved(controls); });
        }
        if (QLineEdit *field = controls.textField) {
            field->setValidator(new DecimalValidator(field));
            connect(field, &QLineEdit::editingFinished, this, [this, controls] { textEdited(controls); });
            new UnfinishedTextRestorer(field, [this, field, &setting] {
                field->setText(formattedSettingValue(shownFloat(m_store, setting)));
            });
        }
        // Comes after setRange(), since the slider would clamp the value to its former range, and
        // after the loop that finds m_tiltSlider, since show() records the tilt for it.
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
        // Unblocked, the slider would call sliderMoved(), which would store the value rounded to
        // tenths and ask for a rebuild.
        const QSignalBlocker blocker(slider);
        slider->setValue(sliderPosition(*controls.setting, value));
        if (slider == m_tiltSlider) {
            // The slider rounds and clamps, so the exact value is kept beside the position it led
            // to: 12.34 puts the slider at 123 while m_tilt stays 12.34.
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
    // The value is stored at every step, but while the user drags, the action may run only on a
    // later turn of the loop, hence the captured copy.
    m_sliderRebuilds.request(controls.slider,
                             [this, controls] { m_action(*controls.setting, controls.slider); });
}

void ReflectionControls::textEdited(const Controls &controls)
{
    const ReflectionSetting &setting = *controls.setting;
    const std::optional<double> typed
        = typedSettingValue(controls.textField->text(), controls.textField->validator()->locale());
    if (!typed) {
        controls.textField->setText(formattedSettingValue(shownFloat(m_store, setting)));
        return;
    }
    // A value outside the range is clamped, and the field shows what was taken.
    const float value = float(std::clamp(*typed, double(setting.minimum), double(setting.maximum)));
    const std::optional<float> before = storedSettingValue(m_store, setting);
    show(controls, value);
    // Return in an unchanged field ends here without a rebuild, after show() has tidied the text,
    // "12" becoming "12.000000". With nothing stored yet, even the default is stored and acted on.
    if (before && *before == value)
        return;
    m_store.setFloat(settingKey(setting), value);
    m_action(setting, controls.textField);
}

// Runs no action, as the controls are set with their signals blocked; a caller that wants a new
// picture has to rebuild.
Status ReflectionControls::resetToDefaults(const QStringList &kept)
{
    // What has not reached the file yet goes there first (reload writes it); the rest is removed anyway.
    m_store.reload();
    for (const QString &key : m_store.keys())
        if (!kept.contains(key))
            m_store.remove(key);
    for (const ReflectionSetting &setting : reflectionSettings) {
        if (setting.type != SettingType::Float || !setting.registered)
            continue;
        m_store.setFloat(settingKey(setting), setting.defaultValue);
        for (const Controls &controls : m_controls) {
            // Entries are compared by address, which works because bind() took its pointers from
            // the same table.
            if (controls.setting == &setting)
                show(controls, setting.defaultValue);
        }
    }
    m_store.setBool(settingKey(*findReflectionSetting("applyBackgroundColor")), false);
    if (m_applyBackgroundColorButton) {
        const QSignalBlocker blocker(m_applyBackgroundColorButton);
        m_applyBackgroundColorButton->setChecked(false);
    }
    return m_store.flush();
}

// Keys that name no numeric setting are skipped. The value is stored unclamped: with a maximum of
// 100, 120 is stored and shown in the field while the slider stops at position 1000.
void ReflectionControls::setValues(const std::map<std::string, float> &values)
{
    for (const auto &[key, value] : values) {
        const ReflectionSetting *setting = findReflectionSetting(key);
        if (!setting || setting->type != SettingType::Float)
            continue;
        m_store.setFloat(settingKey(*setting), value);
        for (const Controls &controls : m_controls)
            if (controls.setting == setting)
                show(controls, value);
    }
}

std::optional<double> ReflectionControls::tiltSliderValue() const
{
    if (!m_tiltSlider)
        return std::nullopt;
    // The slider moves in tenths; the value typed or stored may be finer, or outside its range.
    if (m_tiltSlider->value() == m_tiltPosition)
        return m_tilt;
    // Reached when the slider stands at a position that neither show() nor sliderMoved() recorded.
    // The cast keeps the tenths: 125 gives 12.5, not 12.
    return double(m_tiltSlider->value()) / sliderStepsPerUnit;
}

} // namespace lustrava
