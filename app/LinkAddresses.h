#pragma once

#include <QUrl>

#include <string_view>

namespace lustrava {

class SettingsStore;

// A web address the Help menu opens: a setting of its own, with a default.
struct LinkAddress
{
    std::string_view key;
    std::string_view defaultAddress;
};

inline constexpr LinkAddress websiteLink { "websiteAddress", "https://lustrava.org/" };
inline constexpr LinkAddress downloadLink { "downloadAddress", "https://lustrava.org/download/" };
inline constexpr LinkAddress helpLink { "helpAddress", "https://lustrava.org/help/" };
inline constexpr LinkAddress phoneAppLink { "phoneAppAddress", "https://lustrava.org/phone/" };

// The stored address when it is a valid one, else the default.
QUrl linkAddress(const SettingsStore &store, const LinkAddress &link);

} // namespace lustrava
