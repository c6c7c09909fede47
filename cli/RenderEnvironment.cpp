#include "RenderEnvironment.h"

#include "platform/BackgroundColorSetting.h"
#include "platform/SettingsStore.h"
#include "render/ReflectionSettings.h"
#include "render/StoredSettings.h"

namespace lustrava {

namespace {

// The reason the file was not read at all, or the warnings, one a line (empty when it was read whole).
Result<QString> readStoredSettings(const QString &path, FixedEnvironment &env)
{
    // The store opens the file without waiting on a pipe and refuses anything but a regular file.
    const SettingsStore store(path);
    if (store.refused())
        return Failure { store.readStatus().reason() };
    for (const ReflectionSetting &s : reflectionSettings) {
        const QString key = QString::fromLatin1(s.key.data(), qsizetype(s.key.size()));
        if (s.type == SettingType::Float) {
            if (const std::optional<float> v = storedSettingValue(store, s))
                env.setFloat(s.key, *v);
        } else if (const std::optional<bool> b = store.boolValue(key)) {
            env.setBool(s.key, *b);
        }
    }
    // The colour the application fills with when its switch is on.
    if (const std::optional<Color> color = storedBackgroundColor(store))
        env.setBackgroundColor(*color);
    QStringList warnings;
    if (!store.readStatus())
        warnings << store.readStatus().reason();
    warnings << unreadableSettings(store);
    return warnings.join(QStringLiteral("\n"));
}

} // namespace

Result<RenderSettings> environmentFor(const CliOptions &options, const QString &settingsPath,
                                      const Preset *preset)
{
    FixedEnvironment env = FixedEnvironment::defaults();
    QString warning;
    if (options.useStoredSettings) {
        const Result<QString> read = readStoredSettings(settingsPath, env);
        if (!read)
            return Failure { read.reason() };
        warning = read.value();
    }
    if (preset)
        for (const auto &[key, value] : appliedValues(*preset))
            env.setFloat(key, value);
    for (const auto &[key, value] : options.settings)
        env.setFloat(key, value);
    // The application's tilt slider shows the stored tilt; here the tilt value stands for it.
    env.setTiltSlider(double(env.floatValue("imagePerspective")));
    if (options.background) {
        env.setBackgroundColor(*options.background);
        env.setBool("applyBackgroundColor", true);
    }
    return RenderSettings { env, warning };
}

} // namespace lustrava
