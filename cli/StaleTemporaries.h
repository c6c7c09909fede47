#pragma once

#include <QString>
#include <QStringList>

namespace lustrava {

// Files in the outputs' folders that are our writer's named temporaries (see SafeFile.h) of one of the
// outputs or of a "<name> Reflection.<ext>" file, left by a run that was killed on a file system
// without unnamed temporaries. Other names, such as a user's "x.png.backup" beside "x.png", are never
// among them. Only reported: another run may be writing them right now.
QStringList staleTemporaries(const QStringList &outputs);

} // namespace lustrava
