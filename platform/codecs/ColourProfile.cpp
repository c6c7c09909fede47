/*
 * Turns ICC profile bytes into a QColorSpace, giving an invalid one for empty or oversized input.
 * The first call installs a logging filter that mutes Qt's qt.gui.icc messages below critical and
 * hands other categories to the earlier filter, if there is one.
 */
#include "platform/codecs/ColourProfile.h"
#include "platform/codecs/ReadBudget.h"

#include <QLoggingCategory>

#include <cstring>
#include <mutex>

namespace lustrava {

namespace {

QLoggingCategory::CategoryFilter earlierFilter = nullptr;

void quietProfiles(QLoggingCategory *category)
{
    if (std::strncmp(category->categoryName(), "qt.gui.icc", 10) == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
        category->setEnabled(QtWarningMsg, false);
        return;
    }
    if (earlierFilter)
        earlierFilter(category);
}

} // namespace

QColorSpace colourSpaceFromProfile(const QByteArray &profile)
{
    static std::once_flag once;
    // Installed twice, quietProfiles would become its own earlier filter and call itself without
    // end.
    std::call_once(once, [] { earlierFilter = QLoggingCategory::installFilter(quietProfiles); });
    if (profile.isEmpty() || profile.size() > ancillaryLimitBytes)
        return {};
    return QColorSpace::fromIccProfile(profile);
}

} // namespace lustrava
