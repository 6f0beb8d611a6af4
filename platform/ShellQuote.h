#pragma once

#include <QString>

namespace ShellQuote {
// Makes any text exactly one /bin/sh word: '...' with '\'' for each quote inside.
QString word(const QString &text);
// Escapes find(1)'s pattern characters (* ? [ ] \) so -name matches only this very name.
QString findLiteral(const QString &name);
} // namespace ShellQuote
