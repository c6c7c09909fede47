#pragma once

#include <QString>
#include <QStringList>

namespace lustrava {

// Files in the outputs' folders that look like our temporaries ("x Reflection.png.AbCdEf", or an output's
// own name with such an ending) left by a run that was killed on a file system without unnamed
// temporaries. Only reported: another run may be writing them right now.
QStringList staleTemporaries(const QStringList &outputs);

} // namespace lustrava
