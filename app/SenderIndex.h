#pragma once

class QObject;

namespace lustrava {

// The index an action's sender stands for: a segmented control's selected segment, otherwise the
// sender's "tag" property (menu items and buttons); -1 when it has none.
int senderIndex(const QObject *sender);

} // namespace lustrava
