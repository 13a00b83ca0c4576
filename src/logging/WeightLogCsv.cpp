/*
 * Writes a log as CSV text: a comment line about the log's origin, a header naming the channels in
 * use, then one row per sample that has a weight. Rows are built in pieces of PieceRows rows and
 * handed to a sink, which can stop the write by returning false. ExportCsv gathers the pieces into
 * one array, and AppendCsvRows writes any row range. A LocalTimeWriter works out the local time
 * column and reuses its date text within a minute, so rows must reach it in time order to gain
 * from that.
 */
#include "logging/WeightLog.h"

#include "logging/LogText.h"

#include <QDateTime>
#include <QTimeZone>

using logtext::AppendFixed;
using logtext::AppendShortest;
using logtext::LineText;
using logtext::StateCursor;

namespace {

// Local times of rows that mostly share their minute: the date, hour, minute
// and offset are worked out once a minute (offsets change on whole minutes).
class LocalTimeWriter
{
public:
    explicit LocalTimeWriter(const QTimeZone &Zone) : m_zone(Zone) {}
    void Append(QByteArray &Out, qint64 Ms)
    {
        LineText line;
        Append(line, Ms);
        line.AppendTo(Out);
    }
    void Append(LineText &Out, qint64 Ms)
    {
        // Floor division, so negative times fall into the minute before: Ms = -1 gives minute -1,
        // and the offset into that minute is 59999 ms.
        const qint64 minute = Ms >= 0 ? Ms / 60000 : -((-Ms + 59999) / 60000);
        if (!m_valid || minute != m_minute) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(minute * 60000, m_zone);
            m_head = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:")).toLatin1();
            const int offset = at.offsetFromUtc() / 60;
            const int a = offset < 0 ? -offset : offset;
            // The offset is in minutes and written as sign, hours and minutes: -330 becomes
            // "-05:30".
            m_tail = QByteArray(offset < 0 ? "-" : "+") + TwoDigits(a / 60) + ':' + TwoDigits(a % 60);
            m_minute = minute;
            m_valid = true;
        }
        // This is always 0 to 59999 because of the floor above. For example, 125500 ms gives
        // minute 2 and 5500 ms into it, written "05.500".
        const int inMinute = int(Ms - minute * 60000);
        Out.Add(m_head);
        Out.AddTwoDigits(inMinute / 1000);
        Out.Add('.');
        const int ms = inMinute % 1000;
        // The milliseconds are written as three digits: 7 becomes '0' followed by "07".
        Out.Add(char('0' + ms / 100));
        Out.AddTwoDigits(ms % 100);
        Out.Add(m_tail);
    }

private:
    // Only the last two decimal digits of V are written.
    static QByteArray TwoDigits(int V) { return QByteArray(1, char('0' + V / 10 % 10)) + char('0' + V % 10); }

    QTimeZone m_zone;
    qint64 m_minute = 0;
    bool m_valid = false;
    QByteArray m_head, m_tail;
};

// A text of the indicator for one line: control characters become "?".
QByteArray OneLine(const QByteArray &Text)
{
    QByteArray out = Text;
    for (char &c : out)
        if (uchar(c) < 32 || c == 127)
            c = '?';
    return out;
}

} // namespace

// Each call uses a fresh writer, so the minute is always worked out anew.
QByteArray IsoLocalTime(qint64 Ms, const QTimeZone &Zone)
{
    QByteArray out;
    LocalTimeWriter(Zone).Append(out, Ms);
    return out;
}

QByteArray WeightLog::CsvCommentLine() const
{
    // Empty fields read "unknown", and control characters become '?' so the comment stays on one
    // line.
    const auto known = [](const QByteArray &Text) { return Text.isEmpty() ? QByteArray("unknown") : OneLine(Text); };
    return "# Z810 weight log; serial " + known(m_origin.SerialNumber) + "; version "
           + known(m_origin.FirmwareVersion) + "; id " + known(m_origin.UnitId) + "; units "
           + known(m_origin.UnitsName.toLatin1()) + "; start "
           + (m_origin.StartMs >= 0 ? IsoLocalTime(m_origin.StartMs, m_zone) : QByteArray("unknown"));
}

namespace {

// One CSV row: time, local time, weight and the channels in use.
void AppendCsvLine(QByteArray &Out, double T, double W, qint64 StartMs, LocalTimeWriter &Local,
                   const std::vector<int8_t> &States)
{
    LineText line;
    line.AddFixed(T, 3);
    line.Add(',');
    // The local time is left empty when the start is unknown (negative) or T is not finite or too
    // large to turn into milliseconds.
    if (StartMs >= 0 && std::isfinite(T) && std::fabs(T) < 1e12)
        Local.Append(line, StartMs + std::llround(T * 1000));
    line.Add(',');
    line.AddShortest(W);
    for (const int8_t s : States) {
        line.Add(',');
        // A row where the channel has no point leaves that column empty.
        if (s != StepTrace::NoPoint)
            line.Add(s ? '1' : '0');
    }
    line.Add("\r\n", 2);
    line.AppendTo(Out);
}

} // namespace

QByteArray WeightLog::CsvHead() const
{
    QByteArray out = CsvCommentLine() + "\r\ntime_s,local_time,weight";
    // Columns are named only for channels whose kind is not 0, in channel order. This is the same
    // order that WriteCsvPieces and AppendCsvRows use for the states.
    for (int i = 1; i <= LogChannelCount; ++i)
        if (Channel(i).Kind() != 0)
            out += ',' + ChannelKindName(Channel(i).Kind()).toLatin1();
    out += "\r\n";
    return out;
}

bool WeightLog::WriteCsvPieces(const LogPieceSink &Put) const
{
    QByteArray piece = CsvHead();
    std::vector<int> used;
    for (int i = 1; i <= LogChannelCount; ++i)
        if (Channel(i).Kind() != 0)
            used.push_back(i);
    const bool started = m_origin.StartMs >= 0;
    std::vector<StateCursor> cursors;
    for (int i : used)
        cursors.emplace_back(Channel(i).Trace());
    std::vector<int8_t> states(used.size());
    LocalTimeWriter local(m_zone);
    const LogRows rows = m_store.Rows();
    for (qsizetype first = 0; first < rows.Size(); first += PieceRows) {
        const qsizetype end = std::min(first + PieceRows, rows.Size());
        // The estimate is about 54 bytes a row with the local time and 24 without, plus a comma
        // and a digit for each channel.
        piece.reserve(piece.size() + (end - first) * ((started ? 54 : 24) + 2 * qsizetype(used.size())));
        for (qsizetype row = first; row < end; ++row) {
            const double w = rows.Weight(row);
            if (!LogStore::HasWeight(w))
                continue;
            for (size_t c = 0; c < cursors.size(); ++c)
                states[c] = cursors[c].At(uint32_t(row));
            AppendCsvLine(piece, rows.Time(row), w, m_origin.StartMs, local, states);
        }
        // Put is given the row count done so far, and a false return stops the write.
        if (!Put(piece, end))
            return false;
        piece.clear();
    }
    // With no rows the loop never runs, so the header is still in piece and is sent here with a
    // count of 0.
    return piece.isEmpty() || Put(piece, rows.Size());
}

QByteArray WeightLog::ExportCsv() const
{
    QByteArray out;
    WriteCsvPieces([this, &out](const QByteArray &Piece, qsizetype) {
        // The first piece's size, times the number of pieces, gives a rough total to reserve.
        if (out.isEmpty())
            out.reserve(Piece.size() * (m_store.RowCount() / PieceRows + 1));
        out += Piece;
        return true;
    });
    return out;
}

void WeightLog::AppendCsvRows(QByteArray &Out, qsizetype First, qsizetype End) const
{
    std::vector<int> used;
    for (int i = 1; i <= LogChannelCount; ++i)
        if (Channel(i).Kind() != 0)
            used.push_back(i);
    std::vector<int8_t> states(used.size());
    LocalTimeWriter local(m_zone);
    const LogRows rows = m_store.Rows();
    // The row range is clamped to the stored rows.
    for (qsizetype row = std::max<qsizetype>(First, 0); row < std::min(End, rows.Size()); ++row) {
        const double w = rows.Weight(row);
        if (!LogStore::HasWeight(w))
            continue;
        for (size_t c = 0; c < used.size(); ++c)
            states[c] = Channel(used[c]).Trace().StateAt(uint32_t(row));
        AppendCsvLine(Out, rows.Time(row), w, m_origin.StartMs, local, states);
    }
}
