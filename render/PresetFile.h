#pragma once

#include "Presets.h"

#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace lustrava {

// A preset as a small text file of its own ("<name>.lustrava-preset"), to give to someone else: the
// settings file's INI text, top level only for what we write.
//
//     [General]
//     format=lustrava-preset
//     version=1
//     name=Glossy floor
//     perspectiveHeight=70
//
// A numeric setting the file does not name takes its default when the preset is applied. Keys this
// version does not know, at the top level or in sections, are kept as written and written out again.
// A file is refused whole, with the reason, when any of it cannot be read: damaged lines, another
// format, a version missing or newer than ours, a bad name, a setting named twice, a value that is no
// number within its control's range (a typed value included).
namespace PresetFile {

inline constexpr int version = 1;
inline constexpr char extension[] = "lustrava-preset";
// Larger than any preset needs by far; a larger file is refused unread.
inline constexpr qsizetype maxFileBytes = 64 * 1024;

Result<Preset> parse(QByteArrayView text);
QByteArray serialize(const Preset &preset);

// The reason of a refusal names the file ("The preset file “x” cannot be read: ...").
Result<Preset> read(const QString &path);
// Replaces the file at once (written beside it and renamed), so a failure leaves what was there.
Status write(const QString &path, const Preset &preset);

// What parse refuses a value of a known key for, or empty when it reads as a number in range.
QString valueProblem(const ReflectionSetting &setting, const std::optional<QString> &text, float *value);

} // namespace PresetFile

} // namespace lustrava
