#include "RenderJob.h"

#include "platform/PictureIO.h"
#include "platform/PictureWriter.h"
#include "platform/SettingsStore.h"
#include "render/Compositor.h"
#include "render/ReflectionSettings.h"
#include "sources/SaveName.h"

#include <QDir>

namespace lustrava {

FixedEnvironment environmentFor(const CliOptions &options)
{
    FixedEnvironment env = FixedEnvironment::defaults();
    if (options.useStoredSettings) {
        SettingsStore store;
        for (const ReflectionSetting &s : reflectionSettings) {
            const QString key = QString::fromLatin1(s.key.data(), qsizetype(s.key.size()));
            if (s.type == SettingType::Float) {
                if (auto v = store.floatValue(key))
                    env.setFloat(s.key, *v);
            } else if (auto b = store.boolValue(key)) {
                env.setBool(s.key, *b);
            }
        }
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

QString outputPathInDirectory(const QString &input, const QString &directory, const QString &format)
{
    QString extension = format;
    if (format == QLatin1String("jpeg"))
        extension = QStringLiteral("jpg");
    return QDir(directory).filePath(saveFilenameForPath(input) + '.' + extension);
}

bool renderOne(const QString &input, const QString &output, const QString &format,
               const ReflectionEnvironment &env, QString *error)
{
    const PictureIO::ReadResult read = PictureIO::readFile(input);
    if (!read.ok()) {
        *error = read.error;
        return false;
    }
    const Bitmap composite = reflectedImage(Bitmap(read.image), env);
    if (composite.isNull()) {
        *error = QStringLiteral("No composite can be made with these settings (the reflection would be less "
                                "than one pixel high, or the result too large).");
        return false;
    }
    QVariantMap writeOptions;
    if (format == QLatin1String("tiff"))
        writeOptions["compression"] = QStringLiteral("lzw");
    if (const Status written = PictureWriter::writeFile(composite.image(), output, format, writeOptions);
        !written) {
        *error = QStringLiteral("Cannot write %1: %2").arg(output, written.reason());
        return false;
    }
    return true;
}

} // namespace lustrava
