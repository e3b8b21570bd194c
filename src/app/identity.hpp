// Who this program is: the names the window, the package information, the
// data folder and the diagnostics text show. Kept in one place.
#pragma once

#include <string_view>

namespace chiplore::app {

inline constexpr std::string_view kProductName = "Chiplore";
inline constexpr std::string_view kVersion = "0.2.2";
inline constexpr std::string_view kIdentifier = "com.chiplore.app";
inline constexpr std::string_view kPackageName = "chiplore";
inline constexpr std::string_view kAuthors = "Morvane";
inline constexpr std::string_view kDescription = "Local PokerStars tournament and hand-history tracker";

// The files in the application data folder.
inline constexpr std::string_view kCrashLogName = "chiplore-crash.log";
inline constexpr std::string_view kDatabaseName = "chiplore.sqlite3";

}  // namespace chiplore::app
