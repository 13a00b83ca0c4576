/*
 * Filters text from a peer character by character: control codes 9 to 13 become a space, other
 * control characters are dropped, and the rest is copied.
 */
#include "link/PrintableText.h"

namespace {

bool BecomesSpace(char32_t C) { return C >= '\t' && C <= '\r'; }

template <typename Text, typename Char, typename Code> Text Printable(const Text &In, Code CodeOf)
{
    Text out;
    out.reserve(In.size());
    for (const Char c : In) {
        const char32_t code = CodeOf(c);
        if (!IsControlCharacter(code))
            out.append(c);
        else if (BecomesSpace(code))
            out.append(Char(' '));
    }
    return out;
}

} // namespace

QString PrintableText(const QString &Text)
{
    return Printable<QString, QChar>(Text, [](QChar c) { return char32_t(c.unicode()); });
}

QByteArray PrintableText(const QByteArray &Text)
{
    // Bytes are read unsigned, so 0x85 counts as C1 and is dropped.
    return Printable<QByteArray, char>(Text, [](char c) { return char32_t(uchar(c)); });
}
