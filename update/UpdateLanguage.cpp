/*
 * Defines every text listed in UpdateLanguageTexts.inc, each with its default.
 */
#include "update/UpdateLanguage.h"

namespace UpdateLanguage {
#define PX_TEXT(name, dflt) PX_DEFINE_TEXT(UpdateLanguage, name, dflt)
#include "update/UpdateLanguageTexts.inc"
#undef PX_TEXT
} // namespace UpdateLanguage
