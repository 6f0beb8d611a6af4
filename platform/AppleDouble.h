#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <optional>

// The AppleDouble "._name" companion file that macOS writes on file systems without extended attributes.
struct AppleDouble {
    static constexpr quint32 Magic = 0x00051607;

    QByteArray finderInfo;                           // the 32 bytes of Finder information, empty when absent
    QByteArray resourceFork;                         // empty when absent
    QList<QPair<QByteArray, QByteArray>> attributes; // extended attributes: name, value

    // The parsed file, or nothing when the bytes are not a well-formed AppleDouble file.
    static std::optional<AppleDouble> parse(const QByteArray &bytes);
};
