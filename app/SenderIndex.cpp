/*
 * Maps an action's sender to an index; a momentary SegmentedControl has one only while its
 * activated signal is being delivered.
 */
#include "SenderIndex.h"

#include "SegmentedControl.h"

#include <QVariant>

namespace lustrava {

int senderIndex(const QObject *sender)
{
    if (!sender)
        return -1;
    if (const auto *control = qobject_cast<const SegmentedControl *>(sender))
        return control->selectedSegment();
    bool ok = false;
    // A sender without a tag gives an invalid QVariant, which leaves ok false.
    const int tag = sender->property("tag").toInt(&ok);
    return ok ? tag : -1;
}

} // namespace lustrava
