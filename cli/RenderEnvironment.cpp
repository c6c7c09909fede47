#include "RenderEnvironment.h"

#include "platform/SettingsStore.h"
#include "render/ReflectionSettings.h"

#include <QFile>

#include <sys/stat.h>

namespace lustrava {

namespace {

Status readStoredSettings(const QString &path, FixedEnvironment &env, QStringList *notes)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {}; // nothing stored yet: the defaults, as on the application's first launch
    if (!S_ISREG(info.st_mode))
        return Failure {
            QStringLiteral("The settings file %1 is not a regular file; it is not read.").arg(path)
        };
    const SettingsStore store(path);
    for (const ReflectionSetting &s : reflectionSettings) {
        const QString key = QString::fromLatin1(s.key.data(), qsizetype(s.key.size()));
        if (s.type == SettingType::Float) {
            const std::optional<float> v = store.floatValue(key);
            if (v && *v >= s.minimum && *v <= s.maximum) {
                env.setFloat(s.key, *v);
            } else if (store.contains(key)) {
                // As the application does: the slider shows the default, and the picture follows it.
                env.setFloat(s.key, s.defaultValue);
                if (notes)
                    *notes << QStringLiteral("the stored %1 (%2) is not a number from %3 to %4; %5 is used, "
                                             "as in the application")
                                  .arg(key, store.stringValue(key).value_or(QString()))
                                  .arg(double(s.minimum))
                                  .arg(double(s.maximum))
                                  .arg(double(s.defaultValue));
            }
        } else if (const std::optional<bool> b = store.boolValue(key)) {
            env.setBool(s.key, *b);
        }
    }
    return {};
}

} // namespace

Result<FixedEnvironment> environmentFor(const CliOptions &options, const QString &settingsPath,
                                        QStringList *notes)
{
    FixedEnvironment env = FixedEnvironment::defaults();
    if (options.useStoredSettings) {
        if (const Status read = readStoredSettings(settingsPath, env, notes); !read)
            return Failure { read.reason() };
    }
    for (const auto &[key, value] : options.settings)
        env.setFloat(key, value);
    // The application's tilt slider shows the stored tilt; here the tilt value stands for it.
    env.setTiltSlider(double(env.floatValue("imagePerspective")));
    if (options.background) {
        env.setBackgroundColor(*options.background);
        env.setBool("applyBackgroundColor", true);
    }
    return env;
}

} // namespace lustrava
