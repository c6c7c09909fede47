#pragma once

#include <QString>
#include <QStringList>

namespace lustrava::OpenPanel {

// The extensions of every format Lustrava reads, matched in any letter case. The reader goes by
// content, so "All files" may pick a picture under any name.
const QStringList &photoExtensions();

// The panel's name filters: "All pictures" first (the one it opens with), then each format alone,
// then "All files".
QStringList nameFilters();

// Where the panel starts: the folder of the newest of these photos (newest first, as Open Recent
// keeps them) whose folder is still there, which is the current picture's when that came from a
// file; else the user's Pictures folder, else the home folder.
QString startFolder(const QStringList &recentPhotos);

} // namespace lustrava::OpenPanel
