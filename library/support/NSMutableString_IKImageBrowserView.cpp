/*
 * One string backs every answer and nothing is cached, so a single setPath changes the
 * representation, the identifier and the title together.
 */
#include "NSMutableString_IKImageBrowserView.h"

#include "library/text/PathString.h"

namespace lustrava::NSMutableString_IKImageBrowserView {

void setPath(QString &item, const QString &path)
{
    item = path;
}

QString imageRepresentationType(const QString &)
{
    return IKImageBrowserPathRepresentationType;
}

// The reference is valid only while item lives.
const QString &imageRepresentation(const QString &item)
{
    return item;
}

const QString &imageUID(const QString &item)
{
    return item;
}

QString imageTitle(const QString &item)
{
    return lastPathComponent(item);
}

} // namespace lustrava::NSMutableString_IKImageBrowserView
