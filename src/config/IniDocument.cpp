/*
 * Holds an INI file as a list of lines, each keeping its raw text and its own line end, so that
 * writing the document back gives untouched lines byte for byte. Parse splits the text and
 * classifies each line with ParseLine. Readers find keys by walking a section's lines with
 * ForEachInSection. WriteString replaces a key's line in place, inserts it after the section's
 * last key, or appends a new section. Names match without regard to case, and a section whose
 * header appears more than once is treated as one section in several parts.
 */
#include "config/IniDocument.h"

#include "config/FileIo.h"

#include <QFile>
#include <cstdint>

namespace {

// Names that differ only in letter case match, so "Connection" finds a "[CONNECTION]" header.
bool SameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are trimmed; " \tKey " gives "Key", and an all-blank line gives an empty
// result.
QByteArray TrimBlanks(const QByteArray &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s.at(b)))
        ++b;
    while (e > b && IsBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// A quoted value needs at least two characters, so a lone '"' is not taken as quoted.
bool IsQuoted(const QByteArray &v)
{
    return v.size() >= 2 && v.front() == '"' && v.back() == '"';
}

} // namespace

// Raw is always kept. Blank lines, comments (';' or '#' after blanks), a '[' with no ']', and
// lines with no '=' or with '=' first keep the default kind; they are only written back as they
// were.
IniDocument::Line IniDocument::ParseLine(const QByteArray &Raw)
{
    Line line;
    line.Raw = Raw;
    const QByteArray t = TrimBlanks(Raw);
    if (t.isEmpty() || t.front() == ';' || t.front() == '#')
        return line;
    if (t.front() == '[') {
        const qsizetype close = t.indexOf(']');
        if (close > 0) {
            line.LineKind = Kind::Section;
            // The header ends at the first ']' and any text after it is ignored, so "[A] x" names
            // section "A".
            line.Name = TrimBlanks(t.mid(1, close - 1));
        }
        return line;
    }
    const qsizetype eq = t.indexOf('=');
    if (eq <= 0)
        return line;
    // The name ends at the first '=', so a value may itself hold '=': "a=b=c" gives name "a" and
    // value "b=c".
    const QByteArray name = TrimBlanks(t.left(eq));
    if (name.isEmpty())
        return line;
    line.LineKind = Kind::Key;
    line.Name = name;
    QByteArray value = TrimBlanks(t.mid(eq + 1));
    // Only one pair of surrounding quotes is removed: "\" x \"" reads " x ", and quotes inside the
    // value stay.
    if (IsQuoted(value))
        value = value.mid(1, value.size() - 2);
    line.Value = value;
    return line;
}

void IniDocument::Clear()
{
    Lines.clear();
    // A document with nothing parsed uses CRLF line ends and no byte order mark.
    LineEnd = "\r\n";
    Bom = false;
}

void IniDocument::Parse(const QByteArray &Text)
{
    Clear();
    QByteArray text = Text;
    // A UTF-8 byte order mark is kept out of the lines, and remembered so that ToBytes puts it
    // back.
    if (text.startsWith("\xEF\xBB\xBF")) {
        Bom = true;
        text.remove(0, 3);
    }
    bool lineEndSeen = false;
    qsizetype start = 0;
    qsizetype i = 0;
    const qsizetype size = text.size();
    // "\r\n", a lone "\r" and a lone "\n" each end a line. "a\r\nb\n" gives line "a" ending "\r\n"
    // and line "b" ending "\n".
    while (i < size) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        Line line = ParseLine(text.mid(start, i - start));
        qsizetype endLen = 1;
        if (c == '\r' && i + 1 < size && text.at(i + 1) == '\n')
            endLen = 2;
        line.End = text.mid(i, endLen);
        // The first line end in the file becomes the one that new lines get.
        if (!lineEndSeen) {
            LineEnd = line.End;
            lineEndSeen = true;
        }
        Lines.append(line);
        i += endLen;
        start = i;
    }
    // Text after the last line end becomes a line with an empty End. Text that ends with a line
    // end adds no empty last line.
    if (start < size)
        Lines.append(ParseLine(text.mid(start)));
}

QByteArray IniDocument::ToBytes() const
{
    QByteArray out;
    if (Bom)
        out.append("\xEF\xBB\xBF");
    for (const Line &line : Lines)
        out.append(line.Raw).append(line.End);
    return out;
}

bool IniDocument::LoadFile(const QString &Path, QString *Error)
{
    QByteArray text;
    // A file larger than IniFileMaxBytes is refused unread; on any failure Parse is not reached
    // and the document keeps its previous lines.
    if (!ReadWholeFile(Path, text, Error, IniFileMaxBytes))
        return false;
    Parse(text);
    return true;
}

bool IniDocument::SaveFile(const QString &Path, QString *Error) const
{
    return WriteWholeFile(Path, ToBytes(), Error);
}

// Calls f with the index of every line under each header matching Section, comments and blanks
// included, across every part of the section; f returning false stops the walk. Lines before the
// first header belong to no section.
template <typename F>
void IniDocument::ForEachInSection(const QByteArray &Section, F f) const
{
    bool inside = false;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const Line &line = Lines.at(i);
        if (line.LineKind == Kind::Section) {
            inside = SameName(line.Name, Section);
            continue;
        }
        if (inside && !f(i))
            return;
    }
}

// Each section is listed once, spelled as in its first header, in the order the headers first
// appear.
QByteArrayList IniDocument::Sections() const
{
    QByteArrayList names;
    for (const Line &line : Lines) {
        if (line.LineKind != Kind::Section)
            continue;
        bool known = false;
        for (const QByteArray &n : names)
            known = known || SameName(n, line.Name);
        if (!known)
            names.append(line.Name);
    }
    return names;
}

// Each key is listed once, spelled as its first occurrence, gathered from every part of the
// section.
QByteArrayList IniDocument::Keys(const QByteArray &Section) const
{
    QByteArrayList keys;
    ForEachInSection(Section, [&](qsizetype i) {
        const Line &line = Lines.at(i);
        if (line.LineKind == Kind::Key) {
            bool known = false;
            for (const QByteArray &k : keys)
                known = known || SameName(k, line.Name);
            if (!known)
                keys.append(line.Name);
        }
        return true;
    });
    return keys;
}

bool IniDocument::HasSection(const QByteArray &Section) const
{
    for (const Line &line : Lines)
        if (line.LineKind == Kind::Section && SameName(line.Name, Section))
            return true;
    return false;
}

// Returns the first matching key in file order, or -1. Reads never see later duplicates, but
// DeleteKey removes them too.
qsizetype IniDocument::FindKey(const QByteArray &Section, const QByteArray &Key) const
{
    qsizetype found = -1;
    ForEachInSection(Section, [&](qsizetype i) {
        const Line &line = Lines.at(i);
        if (line.LineKind == Kind::Key && SameName(line.Name, Key)) {
            found = i;
            return false;
        }
        return true;
    });
    return found;
}

bool IniDocument::HasKey(const QByteArray &Section, const QByteArray &Key) const
{
    return FindKey(Section, Key) >= 0;
}

std::optional<QByteArray> IniDocument::Value(const QByteArray &Section, const QByteArray &Key) const
{
    const qsizetype i = FindKey(Section, Key);
    if (i < 0)
        return std::nullopt;
    return Lines.at(i).Value;
}

QByteArray IniDocument::ReadString(const QByteArray &Section, const QByteArray &Key,
                                   const QByteArray &Default) const
{
    return Value(Section, Key).value_or(Default);
}

int IniDocument::ReadInteger(const QByteArray &Section, const QByteArray &Key, int Default) const
{
    const std::optional<QByteArray> v = Value(Section, Key);
    if (!v)
        return Default;
    // Takes an optional sign, then decimal digits, or hexadecimal digits after "$" or "0x".
    // Anything else, no digits at all, or a value outside int gives Default: "-$10" reads -16,
    // "12abc" reads Default.
    QByteArray text = *v;
    bool negative = false;
    if (text.startsWith('-') || text.startsWith('+')) {
        negative = text.front() == '-';
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith('$')) {
        base = 16;
        text.remove(0, 1);
    } else if (text.startsWith("0x") || text.startsWith("0X")) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty())
        return Default;
    for (const char c : text) {
        const bool digit = (c >= '0' && c <= '9')
                           || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit)
            return Default;
    }
    bool ok = false;
    const qlonglong magnitude = text.toLongLong(&ok, base);
    if (!ok)
        return Default;
    const qlonglong value = negative ? -magnitude : magnitude;
    // Unsigned hexadecimal from 0x80000000 to 0xFFFFFFFF keeps its 32 bits, so "$FFFFFFFF" reads
    // -1.
    if (base == 16 && !negative && value > 0x7FFFFFFFLL && value <= 0xFFFFFFFFLL)
        return int(uint32_t(value)); // hexadecimal texts may spell the bit pattern
    if (value < -2147483648LL || value > 2147483647LL)
        return Default;
    return int(value);
}

bool IniDocument::ReadBool(const QByteArray &Section, const QByteArray &Key, bool Default) const
{
    // Any nonzero integer reads true. A text that is not an integer, such as "true", gives
    // Default.
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

void IniDocument::WriteString(const QByteArray &Section, const QByteArray &Key, const QByteArray &Value)
{
    QByteArray value = Value;
    // Line breaks become spaces, so the value stays on one line and cannot start a new key.
    value.replace('\r', ' ').replace('\n', ' ');
    QByteArray written = value;
    // A value with blanks at either end, or one already in quotes, is written quoted, so that
    // ParseLine gives it back unchanged. Thus " x" is written as "\" x\"", and "\"a\"" is written
    // as "\"\"a\"\"", which reads back as "\"a\"".
    if (!value.isEmpty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value)))
        written = '"' + value + '"';

    Line line;
    line.LineKind = Kind::Key;
    line.Value = value;
    line.End = LineEnd;

    const qsizetype existing = FindKey(Section, Key);
    // An existing key keeps its spelling and its line end; only its first occurrence is rewritten.
    if (existing >= 0) {
        line.Name = Lines.at(existing).Name;
        line.Raw = line.Name + '=' + written;
        line.End = Lines.at(existing).End;
        Lines[existing] = line;
        return;
    }
    line.Name = Key;
    line.Raw = Key + '=' + written;

    // After the last key of the section's last part, or right after its header.
    qsizetype insertAt = -1;
    bool inside = false;
    // insertAt ends just after the last key of the section's last part, or after that part's
    // header when it has no keys. Comments after the last key therefore stay after the new key.
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const Line &l = Lines.at(i);
        if (l.LineKind == Kind::Section) {
            inside = SameName(l.Name, Section);
            if (inside)
                insertAt = i + 1;
        } else if (inside && l.LineKind == Kind::Key) {
            insertAt = i + 1;
        }
    }
    if (insertAt >= 0) {
        if (insertAt == Lines.size() && Lines.back().End.isEmpty()) {
            // After a last line without line end: that line gets one, the new
            // line goes without, as the file had it.
            Lines.back().End = LineEnd;
            line.End.clear();
        }
        Lines.insert(insertAt, line);
        return;
    }

    // A missing section is appended at the end, separated by a blank line when the last line is
    // not blank.
    if (!Lines.isEmpty()) {
        if (Lines.back().End.isEmpty())
            Lines.back().End = LineEnd;
        if (!TrimBlanks(Lines.back().Raw).isEmpty()) {
            Line blank;
            blank.End = LineEnd;
            Lines.append(blank);
        }
    }
    Line header;
    header.LineKind = Kind::Section;
    header.Name = Section;
    header.Raw = '[' + Section + ']';
    header.End = LineEnd;
    Lines.append(header);
    Lines.append(line);
}

void IniDocument::WriteInteger(const QByteArray &Section, const QByteArray &Key, int Value)
{
    WriteString(Section, Key, QByteArray::number(Value));
}

void IniDocument::WriteBool(const QByteArray &Section, const QByteArray &Key, bool Value)
{
    WriteString(Section, Key, Value ? "1" : "0");
}

bool IniDocument::DeleteKey(const QByteArray &Section, const QByteArray &Key)
{
    QList<qsizetype> found;
    // Every matching key in every part of the section is collected. They are removed from the back
    // so that the collected indices stay valid.
    ForEachInSection(Section, [&](qsizetype i) {
        const Line &line = Lines.at(i);
        if (line.LineKind == Kind::Key && SameName(line.Name, Key))
            found.append(i);
        return true;
    });
    // When the file ended without a line end, whichever line is now last loses its end too.
    const bool openEnd = !Lines.isEmpty() && Lines.back().End.isEmpty();
    for (qsizetype k = found.size() - 1; k >= 0; --k)
        Lines.removeAt(found.at(k));
    if (openEnd && !Lines.isEmpty())
        Lines.back().End.clear(); // the file still ends without a line end
    return !found.isEmpty();
}

// Drops every part of the section: each matching header and all the lines after it up to the next
// different header, comments and blanks included. Lines before the first header are kept.
bool IniDocument::EraseSection(const QByteArray &Section)
{
    bool inside = false;
    bool any = false;
    QList<Line> kept;
    kept.reserve(Lines.size());
    for (const Line &line : Lines) {
        if (line.LineKind == Kind::Section) {
            inside = SameName(line.Name, Section);
            any = any || inside;
        }
        if (!inside)
            kept.append(line);
    }
    const bool openEnd = !Lines.isEmpty() && Lines.back().End.isEmpty();
    Lines = kept;
    if (openEnd && !Lines.isEmpty())
        Lines.back().End.clear(); // the file still ends without a line end
    return any;
}
