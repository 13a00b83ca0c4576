// Reading back a PDF the program wrote, with the poppler tools (pdfinfo,
// pdftotext): its page count and the text of each page.
#pragma once

#include <QByteArrayList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace pdf_text {

// Output of a tool; empty when it cannot run.
inline QByteArray Run(const QString &Program, const QStringList &Args)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// "Pages:" of pdfinfo; -1 when the file cannot be read.
inline int Pages(const QString &Path)
{
    const QString info = QString::fromUtf8(Run(QStringLiteral("pdfinfo"), {Path}));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(?m)^Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of each page, its lines with runs of blanks made single and
// empty lines dropped.
inline QList<QStringList> PageLines(const QString &Path)
{
    const QString text = QString::fromUtf8(Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Path,
                                                                            QStringLiteral("-")}));
    QList<QStringList> pages;
    for (const QString &page : text.split(QLatin1Char('\f'))) {
        QStringList lines;
        for (const QString &line : page.split(QLatin1Char('\n')))
            if (!line.simplified().isEmpty())
                lines << line.simplified();
        pages << lines;
    }
    // The text ends with a form feed after the last page.
    while (!pages.isEmpty() && pages.last().isEmpty())
        pages.removeLast();
    return pages;
}

// The report lines (single bytes of the indicator's code page) that are not
// the non-empty lines of Pages, page after page, in order: empty when the
// PDF holds exactly the report. Blank runs count as one blank; a line too
// wide for the page may go on over the following lines (broken at a blank
// or, in a word longer than the page, anywhere).
inline QStringList Differences(const QByteArrayList &Report, const QList<QStringList> &Pages)
{
    QStringList expected, found, out;
    for (const QByteArray &line : Report)
        if (!QString::fromLatin1(line).simplified().isEmpty())
            expected << QString::fromLatin1(line).simplified();
    for (const QStringList &page : Pages)
        found += page;
    qsizetype j = 0;
    for (qsizetype i = 0; i < expected.size() || j < found.size(); ++i, ++j) {
        const QString e = expected.value(i);
        QString got = found.value(j);
        while (!e.isEmpty() && got != e && j + 1 < found.size()) {
            const QString next = found[j + 1];
            if (e.startsWith(got + QLatin1Char(' ') + next))
                got += QLatin1Char(' ') + next;
            else if (e.startsWith(got + next))
                got += next;
            else
                break;
            ++j;
        }
        if (e != got)
            out << QStringLiteral("line %1: expected \"%2\", found \"%3\"").arg(i + 1).arg(e, got);
    }
    return out;
}

// The printed title block's texts (regular expressions) that every page
// begins with: the heading, the time printed, the indicator line.
inline QList<QRegularExpression> TitleBlock(const QString &Heading, const QString &Indicator)
{
    return {QRegularExpression(QRegularExpression::escape(Heading)),
            QRegularExpression(QStringLiteral("Printed \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d")),
            QRegularExpression(QRegularExpression::escape(Indicator))};
}

// Each page without its frame: the leading lines that hold one of Title's
// texts, and a last line "Page N of M".
inline QList<QStringList> PageBodies(const QList<QStringList> &Pages, const QList<QRegularExpression> &Title)
{
    QList<QStringList> bodies;
    for (QStringList page : Pages) {
        while (!page.isEmpty() && std::any_of(Title.begin(), Title.end(), [&](const QRegularExpression &R) {
                   return R.match(page.first()).hasMatch();
               }))
            page.removeFirst();
        if (!page.isEmpty() && QRegularExpression(QStringLiteral("^Page \\d+ of \\d+$")).match(page.last()).hasMatch())
            page.removeLast();
        bodies << page;
    }
    return bodies;
}

// What is wrong with the pages' frames: every page must begin with lines
// holding each of Title's texts and end with "Page N of M", N counting the
// pages and M their number. Empty when every page is right.
inline QStringList FrameProblems(const QList<QStringList> &Pages, const QList<QRegularExpression> &Title)
{
    QStringList problems;
    const QList<QStringList> bodies = PageBodies(Pages, Title);
    for (qsizetype p = 0; p < Pages.size(); ++p) {
        const qsizetype head = Pages[p].size() - bodies[p].size() - 1;
        const QString top = Pages[p].mid(0, std::max<qsizetype>(head, 0)).join(QLatin1Char('\n'));
        for (const QRegularExpression &r : Title)
            if (!r.match(top).hasMatch())
                problems << QStringLiteral("page %1: no \"%2\" on top").arg(p + 1).arg(r.pattern());
        const QString foot = QStringLiteral("Page %1 of %2").arg(p + 1).arg(Pages.size());
        if (Pages[p].value(Pages[p].size() - 1) != foot)
            problems << QStringLiteral("page %1: last line \"%2\", not \"%3\"")
                            .arg(p + 1)
                            .arg(Pages[p].value(Pages[p].size() - 1), foot);
    }
    return problems;
}

} // namespace pdf_text
