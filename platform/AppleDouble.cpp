#include "platform/AppleDouble.h"

namespace {

quint32 be32(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

quint16 be16(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    return quint16(p[0] << 8 | p[1]);
}

constexpr quint32 ResourceForkId = 2;
constexpr quint32 FinderInfoId = 9;
constexpr qsizetype HeaderSize = 26;
constexpr qsizetype EntrySize = 12;
constexpr qsizetype FinderInfoSize = 32;

// Extended attributes follow the Finder information: an "ATTR" header, then entries of offset, length,
// flags, name length and a NUL-terminated name, each entry aligned to 4 bytes of the file.
void parseAttributes(const QByteArray &file, qsizetype from, qsizetype to, AppleDouble &ad)
{
    const qsizetype at = file.indexOf("ATTR", from);
    if (at < 0 || at + 36 > to)
        return;
    const quint16 count = be16(file, at + 34);
    qsizetype pos = at + 36;
    for (quint16 i = 0; i < count; ++i) {
        if (pos + 11 > to)
            return;
        const quint32 offset = be32(file, pos);
        const quint32 length = be32(file, pos + 4);
        const int nameLength = uchar(file[pos + 10]);
        if (pos + 11 + nameLength > to || qint64(offset) + length > file.size())
            return;
        QByteArray name = file.mid(pos + 11, nameLength);
        while (name.endsWith('\0'))
            name.chop(1);
        ad.attributes.append({name, file.mid(offset, length)});
        pos = (pos + 11 + nameLength + 3) & ~qsizetype(3);
    }
}

} // namespace

std::optional<AppleDouble> AppleDouble::parse(const QByteArray &bytes)
{
    if (bytes.size() < HeaderSize || be32(bytes, 0) != Magic)
        return std::nullopt;
    const quint32 version = be32(bytes, 4);
    if (version != 0x00020000 && version != 0x00010000)
        return std::nullopt;
    const quint16 entries = be16(bytes, 24);
    if (HeaderSize + EntrySize * entries > bytes.size())
        return std::nullopt;
    AppleDouble ad;
    for (quint16 i = 0; i < entries; ++i) {
        const qsizetype e = HeaderSize + EntrySize * i;
        const quint32 id = be32(bytes, e);
        const quint32 offset = be32(bytes, e + 4);
        const quint32 length = be32(bytes, e + 8);
        if (qint64(offset) + length > bytes.size())
            return std::nullopt;
        const QByteArray data = bytes.mid(offset, length);
        if (id == FinderInfoId) {
            ad.finderInfo = data.left(FinderInfoSize);
            if (length > FinderInfoSize)
                parseAttributes(bytes, offset + FinderInfoSize, qsizetype(offset) + length, ad);
        } else if (id == ResourceForkId) {
            ad.resourceFork = data;
        }
    }
    return ad;
}
