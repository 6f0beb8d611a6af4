#pragma once

#include "core/TextModule.h"

// The user-interface texts of the update check.
namespace UpdateLanguage {
#define PX_TEXT(name, dflt) PX_DECLARE_TEXT(name, dflt)
#include "update/UpdateLanguageTexts.inc"
#undef PX_TEXT
} // namespace UpdateLanguage
