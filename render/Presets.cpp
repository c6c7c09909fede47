/*
 * Turns the compile-time looks into owned Preset objects, and lays a preset over the settings
 * table to get a complete set of numbers or a ready environment. A preset's map may be sparse:
 * appliedValues fills the gaps, and presetEnvironment builds on its result. Both name functions
 * trim first, so blanks around a name affect neither check.
 */
#include "Presets.h"

#include "ReflectionEnvironment.h"

namespace lustrava {

Preset builtInPreset(const BuiltInPreset &look)
{
    Preset preset;
    preset.name = QString::fromUtf8(look.name.data(), qsizetype(look.name.size()));
    for (const PresetValue &v : look.values)
        preset.values[std::string(v.key)] = v.value;
    preset.builtIn = true;
    return preset;
}

std::vector<Preset> builtInPresetList()
{
    std::vector<Preset> list;
    list.reserve(builtInPresets.size());
    for (const BuiltInPreset &look : builtInPresets)
        list.push_back(builtInPreset(look));
    return list;
}

std::map<std::string, float> appliedValues(const Preset &preset)
{
    std::map<std::string, float> values;
    for (const ReflectionSetting &s : reflectionSettings) {
        if (s.type != SettingType::Float)
            continue;
        // The table drives the loop, so a preset key it lacks never gets through. Subtle yields
        // alpha 110 and, naming no offset, offset 0.
        const auto it = preset.values.find(std::string(s.key));
        values[std::string(s.key)] = it != preset.values.end() ? it->second : s.defaultValue;
    }
    return values;
}

FixedEnvironment presetEnvironment(const Preset &preset)
{
    FixedEnvironment env = FixedEnvironment::defaults();
    for (const auto &[key, value] : appliedValues(preset))
        env.setFloat(key, value);
    // setFloat leaves the slider alone; without this, Tilted showcase would store tilt 43 while
    // the slider stayed at 50.
    env.setTiltSlider(double(env.floatValue("imagePerspective")));
    return env;
}

bool samePresetName(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString presetNameProblem(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("A preset needs a name.");
    if (trimmed.size() > maxPresetNameLength)
        return QStringLiteral("A preset's name can be at most %1 characters long.").arg(maxPresetNameLength);
    // The two separators have Unicode categories of their own, so the control test alone would
    // miss them.
    for (const QChar c : trimmed)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return QStringLiteral("A preset's name cannot hold line breaks or control characters.");
    return {};
}

} // namespace lustrava
