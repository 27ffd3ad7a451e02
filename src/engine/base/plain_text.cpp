/*
 * Makes outside text harmless to show by escaping, one character at a time, anything that could
 * steer a terminal or reorder a line. escapedInPlainText decides for each character, plainText
 * writes a hex escape for each one it flags, and quotedValue quotes and shortens plainText's
 * result.
 */
#include "engine/base/plain_text.h"

namespace mfd {

bool escapedInPlainText(QChar qc, LineEnds lineEnds)
{
    const char16_t c = qc.unicode();
    // The line end is settled here, before the range test below, which would otherwise always
    // escape it as a C0 control.
    if (c == u'\n')
        return lineEnds == LineEnds::Escape;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString plainText(const QString &text, LineEnds lineEnds)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!escapedInPlainText(c, lineEnds))
            out += c;
        else if (u <= 0xFF)
            out += QString::asprintf("\\x%02X", unsigned(u));
        else
            out += QString::asprintf("\\u%04X", unsigned(u));
    }
    return out;
}

QString quotedValue(const QString &text, int maxChars)
{
    QString plain = plainText(text);
    if (plain.size() > maxChars) {
        // Never between the halves of a surrogate pair.
        qsizetype cut = maxChars;
        // A cut at maxChars that would end on a high surrogate keeps one unit fewer. The count
        // shown is of the original text's units, not of the escaped ones.
        if (plain.at(cut - 1).isHighSurrogate())
            --cut;
        plain = plain.left(cut) + QStringLiteral("… (%1 characters)").arg(text.size());
    }
    return QLatin1Char('\'') + plain + QLatin1Char('\'');
}

} // namespace mfd
