#pragma once

#include <QDateTime>

// The application's version data, readable below the application object.
namespace AppVersion {
inline constexpr int MajorVersion = 2;
inline constexpr int MinorVersion = 6;
inline constexpr int BugVersion = 0;
inline constexpr int NonReleaseVersion = 0;
inline constexpr int StageCode = 3; // 1 alpha, 2 beta, 3 final
// The build date and time, a new value at every request, in the current time zone.
inline QDateTime BuildDateTime()
{
    return QDateTime::fromSecsSinceEpoch(1665212056).toLocalTime();
}
} // namespace AppVersion
