/*
 * Reads and writes settings files as lists of byte lines, built on the whole-file helpers of
 * FileIo. Saving asks the model for its set commands and writes them joined with CR LF. Loading
 * splits the file's text and hands every line to the model's ApplyLines, whose refused indexes
 * NotTakenLines and NotTakenMessage then turn into text for the user.
 */
#include "settings/SettingsFile.h"

#include "settings/IndicatorSettings.h"

#include "config/FileIo.h"

// Scans byte by byte, and a CR directly followed by LF counts as one line end: "A\r\nB\rC\n" gives
// A, B and C, and "A\n\nB" gives A, an empty line and B.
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
    // Text after the last line end becomes a line of its own; nothing is added when the text ends
    // with a line end.
    if (start < size)
        lines.append(Text.mid(start));
    return lines;
}

QByteArray JoinSettingsText(const QByteArrayList &Lines)
{
    QByteArray text;
    // Each line plus its CR LF, so the appends below never grow the buffer again.
    qsizetype total = 0;
    for (const QByteArray &line : Lines)
        total += line.size() + 2;
    text.reserve(total);
    for (const QByteArray &line : Lines)
        text.append(line).append("\r\n");
    return text;
}

bool ReadSettingsFile(const QString &Path, QByteArrayList &Lines, QString *Error,
                      FileSource Source)
{
    QByteArray text;
    if (!ReadWholeFile(Path, text, Error, SettingsFileMaxBytes, Source))
        return false;
    Lines = SplitSettingsText(text);
    return true;
}

bool WriteSettingsFile(const QString &Path, const QByteArrayList &Lines, QString *Error)
{
    return WriteWholeFile(Path, JoinSettingsText(Lines), Error);
}

bool SaveSettingsFile(const IndicatorSettings &Model, const QString &Path, QString *Error)
{
    QByteArrayList lines;
    // The && stops before writing when encoding fails, so the file on disk is left alone.
    return Model.BuildSetCommands(lines, Error) && WriteSettingsFile(Path, lines, Error);
}

bool LoadSettingsFile(IndicatorSettings &Model, const QString &Path, QString *Error, QStringList *NotTaken)
{
    QByteArrayList lines;
    if (!ReadSettingsFile(Path, lines, Error))
        return false;
    // Decoding starts only after the whole file was read, so a read failure leaves the model
    // unchanged.
    const QList<int> notTaken = Model.ApplyLines(lines);
    if (NotTaken)
        *NotTaken = NotTakenLines(lines, notTaken);
    return true;
}

QStringList NotTakenLines(const QByteArrayList &Lines, const QList<int> &Indexes)
{
    QStringList described;
    for (const int i : Indexes) {
        QString text;
        // Every index must lie within Lines. Bytes below 0x20 and 0x7F become \xNN with two hex
        // digits, so a tab shows as \x09.
        for (const char c : Lines.at(i)) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F)
                text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
            else
                text += QLatin1Char(c);
        }
        described.append(QStringLiteral("line %1: %2").arg(QString::number(i + 1), text));
    }
    return described;
}

QString NotTakenMessage(const QString &Path, const QStringList &NotTaken)
{
    constexpr int Shown = 10;
    QString message =
        QStringLiteral("These lines of \"%1\" were not taken (unknown, out of range, too long, "
                       "or a text holding \";\" or a control character):")
            .arg(Path);
    // With 13 lines not taken, the message shows the first ten and then "... and 3 more".
    for (qsizetype i = 0; i < NotTaken.size() && i < Shown; ++i)
        message += QLatin1Char('\n') + NotTaken.at(i);
    if (NotTaken.size() > Shown)
        message += QStringLiteral("\n... and %1 more").arg(NotTaken.size() - Shown);
    return message;
}
