#pragma once

#include "core/TextModule.h"

// The user-interface texts of the application.
namespace Language {
#define PX_TEXT(name, dflt) PX_DECLARE_TEXT(name, dflt)
#include "core/LanguageTexts.inc"
#undef PX_TEXT

// A text and the name it acts on, as a caller joins them ("Delete folder" + " TrueDelete"). The English
// texts take the piece as it stands; a language's "Language.langWithName" ("%1" the text, "%2" the name)
// sets the name in its own quotation marks and with its own separator, so no text needs an end that
// only works with one kind of name; a text's final full stop then gives way to the separator.
QString withName(const QString &text, const QString &piece);
// The same join where the name stands inside a sentence that goes on after it ("Selected media: " + name
// + " is not writeable"): a language's "Language.langWithNameInSentence" then leaves out the separator
// that would break the sentence.
QString withNameInSentence(const QString &text, const QString &piece);
} // namespace Language
