/*
 * Quotes text for /bin/sh and escapes find patterns, one character at a time.
 */
#include "platform/ShellQuote.h"

namespace ShellQuote {

QString word(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (const QChar c : text) {
        // Example: it's becomes 'it'\''s', which the shell reads as one word.
        if (c == u'\'')
            out += QStringLiteral("'\\''");
        else
            out += c;
    }
    out += u'\'';
    return out;
}

QString findLiteral(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // Example: a*b becomes a\*b.
        if (c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

} // namespace ShellQuote
