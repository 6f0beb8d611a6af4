/*
 * Parses an AppleDouble file held in memory into its Finder information, resource fork and
 * extended attributes. parse checks the big-endian header, then walks the fixed-size entry table;
 * each entry names a region by offset and length, which is checked against the whole buffer before
 * it is copied. A Finder information entry longer than 32 bytes also carries the extended
 * attributes, which parseAttributes appends to the same result. Entries with other ids are
 * skipped, and a repeated id overwrites the earlier one.
 */
#include "platform/AppleDouble.h"

namespace {

std::uint32_t be32(std::string_view b, std::size_t at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.data() + at);
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

std::uint16_t be16(std::string_view b, std::size_t at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.data() + at);
    return std::uint16_t(p[0] << 8 | p[1]);
}

constexpr std::uint32_t ResourceForkId = 2;
constexpr std::uint32_t FinderInfoId = 9;
constexpr std::size_t HeaderSize = 26;
constexpr std::size_t EntrySize = 12;
constexpr std::size_t FinderInfoSize = 32;

// Extended attributes follow the Finder information: an "ATTR" header, then entries of offset, length,
// flags, name length and a NUL-terminated name, each entry aligned to 4 bytes of the file.
void parseAttributes(std::string_view file, std::size_t from, std::size_t to, AppleDouble &ad)
{
    const std::size_t at = file.find("ATTR", from);
    // The attribute count sits at offset 34 of the "ATTR" header and the first entry starts at 36,
    // so fewer than 36 bytes before to leave nothing to read.
    if (at == std::string_view::npos || at + 36 > to)
        return;
    const std::uint16_t count = be16(file, at + 34);
    std::size_t pos = at + 36;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (pos + 11 > to)
            return;
        const std::uint32_t offset = be32(file, pos);
        const std::uint32_t length = be32(file, pos + 4);
        const std::size_t nameLength = static_cast<unsigned char>(file[pos + 10]);
        // The sum is taken in 64 bits so that a large offset plus length cannot wrap past the
        // file's size.
        if (pos + 11 + nameLength > to || std::uint64_t(offset) + length > file.size())
            return;
        std::string_view name = file.substr(pos + 11, nameLength);
        while (!name.empty() && name.back() == '\0')
            name.remove_suffix(1);
        ad.attributes.emplace_back(std::string(name), std::string(file.substr(offset, length)));
        // Rounds up to the next multiple of 4: at pos 40 with a 5-byte name, 40+11+5 = 56 stays
        // 56, while a 6-byte name gives 57, rounded to 60.
        pos = (pos + 11 + nameLength + 3) & ~std::size_t(3);
    }
}

} // namespace

std::optional<AppleDouble> AppleDouble::parse(std::string_view bytes)
{
    if (bytes.size() < HeaderSize || be32(bytes, 0) != Magic)
        return std::nullopt;
    const std::uint32_t version = be32(bytes, 4);
    if (version != 0x00020000 && version != 0x00010000)
        return std::nullopt;
    const std::uint16_t entries = be16(bytes, 24);
    // Each table entry is 12 bytes after the 26-byte header: two entries need at least 50 bytes.
    if (HeaderSize + EntrySize * entries > bytes.size())
        return std::nullopt;
    AppleDouble ad;
    for (std::uint16_t i = 0; i < entries; ++i) {
        const std::size_t e = HeaderSize + EntrySize * i;
        const std::uint32_t id = be32(bytes, e);
        const std::uint32_t offset = be32(bytes, e + 4);
        const std::uint32_t length = be32(bytes, e + 8);
        if (std::uint64_t(offset) + length > bytes.size())
            return std::nullopt;
        const std::string_view data = bytes.substr(offset, length);
        if (id == FinderInfoId) {
            // substr stops at the entry's end, so a shorter entry gives fewer than 32 bytes.
            ad.finderInfo = std::string(data.substr(0, FinderInfoSize));
            if (length > FinderInfoSize)
                parseAttributes(bytes, offset + FinderInfoSize, std::size_t(offset) + length, ad);
        } else if (id == ResourceForkId) {
            ad.resourceFork = std::string(data);
        }
    }
    return ad;
}
