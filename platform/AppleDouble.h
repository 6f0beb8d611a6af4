#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The AppleDouble "._name" companion file that macOS writes on file systems without extended attributes.
// Plain C++ on purpose: dot_clean links it without Qt, so the tool starts as fast as a bare program.
struct AppleDouble {
    static constexpr std::uint32_t Magic = 0x00051607;

    std::string finderInfo;   // the 32 bytes of Finder information, empty when absent
    std::string resourceFork; // empty when absent
    std::vector<std::pair<std::string, std::string>> attributes; // extended attributes: name, value

    // The parsed file, or nothing when the bytes are not a well-formed AppleDouble file.
    static std::optional<AppleDouble> parse(std::string_view bytes);
};
