#include "VorlaneDesktopController.h"

#include "LinkAddresses.h"
#include "RebuildCoalescer.h"
#include "SettingValues.h"

#include "adapters/audio/Sound.h"
#include "adapters/viewer/ImageView.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QSlider>

namespace lustrava {

namespace {

// Where the application's resources live: compiled into the binary.
const QString resourceDirectory = QStringLiteral(":/lustrava");

} // namespace

VorlaneDesktopController::VorlaneDesktopController(const QString &settingsPath, QObject *parent)
    : QObject(parent), m_settings(std::make_unique<SettingsStore>(settingsPath)), m_environment(*this)
{
    registerReflectionSettings(*m_settings);
}

VorlaneDesktopController::~VorlaneDesktopController()
{
    m_settings->flush();
}

std::vector<VorlaneDesktopController::SettingControls> VorlaneDesktopController::settingControls() const
{
    std::vector<SettingControls> controls;
    if (!resultWindow)
        return controls;
    for (const ReflectionSetting &setting : reflectionSettings) {
        if (setting.type != SettingType::Float)
            continue;
        const QString key = settingKey(setting);
        auto *slider = resultWindow->findChild<QSlider *>(key + QLatin1String("Slider"));
        auto *field = resultWindow->findChild<QLineEdit *>(key + QLatin1String("TextField"));
        if (slider || field)
            controls.push_back({ &setting, slider, field });
    }
    return controls;
}

void VorlaneDesktopController::bindSettingControls()
{
    if (!m_sliderRebuilds)
        m_sliderRebuilds = new RebuildCoalescer(this);
    for (const SettingControls &controls : settingControls()) {
        const ReflectionSetting &setting = *controls.setting;
        const float value = shownFloat(*m_settings, setting);
        if (QSlider *slider = controls.slider) {
            const QSignalBlocker blocker(slider);
            slider->setRange(sliderPosition(setting.minimum), sliderPosition(setting.maximum));
            slider->setSingleStep(sliderStepsPerUnit);
            slider->setPageStep(sliderStepsPerUnit * 10);
            slider->setTracking(true);
            slider->setValue(sliderPosition(value));
            m_sliderRebuilds->watch(slider);
            connect(slider, &QSlider::valueChanged, this, [this, controls] { settingSliderMoved(controls); });
        }
        if (QLineEdit *field = controls.textField) {
            auto *validator = new QDoubleValidator(setting.minimum, setting.maximum, 6, field);
            validator->setNotation(QDoubleValidator::StandardNotation);
            validator->setLocale(QLocale::c());
            field->setValidator(validator);
            field->setText(formattedSettingValue(value));
            connect(field, &QLineEdit::editingFinished, this,
                    [this, controls] { settingTextEdited(controls); });
        }
    }
    if (applyBackgroundColorButton) {
        const ReflectionSetting &setting = *findReflectionSetting("applyBackgroundColor");
        const QSignalBlocker blocker(applyBackgroundColorButton);
        applyBackgroundColorButton->setChecked(m_settings->boolValue(settingKey(setting)).value_or(false));
        connect(applyBackgroundColorButton, &QCheckBox::toggled, this, [this, &setting](bool on) {
            m_settings->setBool(settingKey(setting), on);
            runSettingAction(setting, applyBackgroundColorButton);
        });
    }
}

void VorlaneDesktopController::settingSliderMoved(const SettingControls &controls)
{
    // The store holds the new value before the action reads it.
    const float value = sliderSettingValue(controls.slider->value());
    m_settings->setFloat(settingKey(*controls.setting), value);
    if (controls.textField)
        controls.textField->setText(formattedSettingValue(value));
    m_sliderRebuilds->request(controls.slider,
                              [this, controls] { runSettingAction(*controls.setting, controls.slider); });
}

void VorlaneDesktopController::settingTextEdited(const SettingControls &controls)
{
    const ReflectionSetting &setting = *controls.setting;
    bool ok = false;
    const double typed = QLocale::c().toDouble(controls.textField->text().trimmed(), &ok);
    if (!ok || !std::isfinite(typed)) {
        controls.textField->setText(formattedSettingValue(shownFloat(*m_settings, setting)));
        return;
    }
    const float value = std::clamp(float(typed), setting.minimum, setting.maximum);
    const std::optional<float> before = usableStoredFloat(*m_settings, setting);
    controls.textField->setText(formattedSettingValue(value));
    if (before && *before == value)
        return;
    m_settings->setFloat(settingKey(setting), value);
    if (controls.slider) {
        const QSignalBlocker blocker(controls.slider);
        controls.slider->setValue(sliderPosition(value));
    }
    runSettingAction(setting, controls.textField);
}

void VorlaneDesktopController::runSettingAction(const ReflectionSetting &setting, QObject *sender)
{
    // The tilt is read from its slider, not the store; it has its own action.
    if (setting.key == "imagePerspective")
        perspectiveChanged(sender);
    else
        sliderChanged(sender);
}

void VorlaneDesktopController::awakeFromNib()
{
    if (resultView) {
        resultView->setDoubleClickOpensImageEditPanel(false);
        resultView->setCurrentToolMode(ToolMode::Move);
        resultView->zoomImageToFit(this);
        resultView->setAutohidesScrollers(true);
        resultView->setBackgroundColor(resultViewBackgroundColor);
        resultView->setAutoresizes(true);
    }
    const QString soundPath = QDir(resourceDirectory).filePath(QStringLiteral("harp.aif"));
    if (QFileInfo(soundPath).isFile())
        harpSound = Sound::fromFile(soundPath);
    startViewerControls();
    startTextImaging();
}

void VorlaneDesktopController::applicationWillFinishLaunching()
{
    saveFilename = QStringLiteral("Stripes");
    image = Image::imageNamed(QStringLiteral("Stripes"));
    loadImage();
}

void VorlaneDesktopController::windowDidEnterFullScreen()
{
    sliderChanged(this);
}

void VorlaneDesktopController::doAlert(const QString &message, const QString &informative,
                                       QWidget *parentWindow, AlertStyle style)
{
    runAlert(message, informative, parentWindow, style);
}

void VorlaneDesktopController::goToWebsite(QObject *)
{
    QDesktopServices::openUrl(linkAddress(*m_settings, websiteLink));
}

void VorlaneDesktopController::goToMAS(QObject *)
{
    QDesktopServices::openUrl(linkAddress(*m_settings, downloadLink));
}

void VorlaneDesktopController::vorlaneHelp(QObject *)
{
    QDesktopServices::openUrl(linkAddress(*m_settings, helpLink));
}

void VorlaneDesktopController::iosVersion(QObject *)
{
    QDesktopServices::openUrl(linkAddress(*m_settings, phoneAppLink));
}

} // namespace lustrava
