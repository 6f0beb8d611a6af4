#pragma once

#include "core/TextModule.h"

// The user-interface texts of the application.
namespace Language {
#define PX_TEXT(name, dflt) PX_DECLARE_TEXT(name, dflt)
#include "core/LanguageTexts.inc"
#undef PX_TEXT
} // namespace Language
