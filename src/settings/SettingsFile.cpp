#include "settings/SettingsFile.h"

#include "settings/data7300.h"

#include "config/FileIo.h"

QByteArrayList SplitSettingsText(const QByteArray &Text)
{
    QByteArrayList lines;
    qsizetype start = 0;
    const qsizetype size = Text.size();
    qsizetype i = 0;
    while (i < size) {
        const char c = Text.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(Text.mid(start, i - start));
            if (c == '\r' && i + 1 < size && Text.at(i + 1) == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < size)
        lines.append(Text.mid(start));
    return lines;
}

QByteArray JoinSettingsText(const QByteArrayList &Lines)
{
    QByteArray text;
    qsizetype total = 0;
    for (const QByteArray &line : Lines)
        total += line.size() + 2;
    text.reserve(total);
    for (const QByteArray &line : Lines)
        text.append(line).append("\r\n");
    return text;
}

bool ReadSettingsFile(const QString &Path, QByteArrayList &Lines, QString *Error)
{
    QByteArray text;
    if (!ReadWholeFile(Path, text, Error))
        return false;
    Lines = SplitSettingsText(text);
    return true;
}

bool WriteSettingsFile(const QString &Path, const QByteArrayList &Lines, QString *Error)
{
    return WriteWholeFile(Path, JoinSettingsText(Lines), Error);
}

bool SaveSettingsFile(const Tdata7300 &Model, const QString &Path, QString *Error)
{
    QByteArrayList lines;
    Model.BuildSetCommands(lines);
    return WriteSettingsFile(Path, lines, Error);
}

bool LoadSettingsFile(Tdata7300 &Model, const QString &Path, QString *Error)
{
    QByteArrayList lines;
    if (!ReadSettingsFile(Path, lines, Error))
        return false;
    Model.ApplyLines(lines);
    return true;
}
