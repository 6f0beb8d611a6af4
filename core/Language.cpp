/*
 * Defines the interface texts: the fixed product description, every text listed in
 * LanguageTexts.inc through PX_DEFINE_TEXT, and the two ways of joining a text with a name. Both
 * joins look up a language's own pattern and fall back to plain concatenation when that pattern is
 * empty.
 */
#include "core/Language.h"

namespace Language {

// The product description of the about and information windows.
static const QString appInfoText = QStringLiteral(
    "Purvanex removes the hidden files and folders that macOS leaves on external drives and memory "
    "cards, so that other systems, cameras and players do not show them as clutter. It recognizes "
    "the file system of the media by itself; full NTFS support needs additional software. NTFS drivers "
    "for macOS:\n"
    "\n"
    "NTFS-3G: free and open source, reads and writes\n"
    "Commercial NTFS drivers: read and write\n"
    "Mount tools for macOS's own driver: turn on its unsupported writing\n"
    "macOS's own NTFS driver alone: reads only\n"
    "\n"
    "Features:\n"
    "\u2022 Notifications in the notification center\n"
    "\u2022 Cleans these files and folders on external media:\n"
    "   \u2022 .Trashes\n"
    "   \u2022 ._.Trashes\n"
    "   \u2022 .fseventsd\n"
    "   \u2022 TrueDelete\n"
    "   \u2022 .apdisk\n"
    "   \u2022 .TemporaryItems\n"
    "   \u2022 ._.*\n"
    "   \u2022 .DS_Store\n"
    "\u2022 Optional cleaning of:\n"
    "   \u2022 .vbt5\n"
    "   \u2022 Thumbs.db\n"
    "\u2022 Your own file and folder names:\n"
    "   \u2022 Add as many names as you like\n"
    "\u2022 Ejects the media after cleaning\n"
    "\u2022 Protects the system disk and HFS or HFS+ disks from cleaning\n"
    "\u2022 Detects read-only media");

// PX_TEXT is redefined around the include so that the list Language.h declares gets its
// definitions here. It is undefined afterwards so no later include expands it.
#define PX_TEXT(name, dflt) PX_DEFINE_TEXT(Language, name, dflt)
#include "core/LanguageTexts.inc"
#undef PX_TEXT

// With an empty pattern, "Delete folder" and " TrueDelete" give "Delete folder TrueDelete". With a
// pattern such as "%1: %2", the text "Not writeable." and the piece " X" give "Not writeable: X":
// the full stop is dropped and the piece is trimmed.
static QString joined(const QString &pattern, const QString &text, const QString &piece)
{
    if (pattern.isEmpty())
        return text + piece;
    // A text that is a sentence of its own where it stands alone (a message box) leaves its full stop
    // to the separator.
    return pattern.arg(text.endsWith(u'.') ? text.chopped(1) : text, piece.trimmed());
}

QString withName(const QString &text, const QString &piece)
{
    // The empty default means a language without this key gets the plain join.
    return joined(Localization::lookup(QStringLiteral("Language.langWithName"), QString(), QString()), text,
                  piece);
}

QString withNameInSentence(const QString &text, const QString &piece)
{
    return joined(
        Localization::lookup(QStringLiteral("Language.langWithNameInSentence"), QString(), QString()), text,
        piece);
}

} // namespace Language
