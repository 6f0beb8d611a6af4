#pragma once

#include "platform/Localization.h"

#include <QString>

// A text module is a namespace of functions, one per text, each looking up the key
// "<Module>.<name>" with its English default. List the texts in an .inc file as
// PX_TEXT(name, default) and expand it once with each macro below.
#define PX_DECLARE_TEXT(name, dflt) QString name(const QString &language = QString());
#define PX_DEFINE_TEXT(module, name, dflt)                                                                   \
    QString name(const QString &language)                                                                    \
    {                                                                                                        \
        return Localization::lookup(QStringLiteral(#module "." #name), dflt, language);                      \
    }
