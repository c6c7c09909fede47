#pragma once

#include <QByteArray>
#include <QColorSpace>

namespace lustrava {

// The colour space an embedded ICC profile describes; invalid when Qt cannot use it or it is over
// the ancillary limit. Qt's complaints about a profile ("Invalid ICC illuminant") are kept off the
// terminal: the reader goes on without the profile, and nothing names the file there.
QColorSpace colourSpaceFromProfile(const QByteArray &profile);

} // namespace lustrava
