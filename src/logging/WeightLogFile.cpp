#include "logging/WeightLog.h"

#include "config/FileIo.h"
#include "link/ReplyFields.h"
#include "logging/LogText.h"
#include "settings/IndicatorSettings.h"

#include <cmath>

using logtext::AppendFixed;
using logtext::AppendShortest;
using logtext::LineText;
using logtext::StateCursor;

namespace {

// One line of the log file: time, weight and the eight channels' items.
void AppendLogLine(QByteArray &Out, double T, double W, const std::array<int8_t, LogChannelCount> &States,
                   const std::array<LogChannel, LogChannelCount> &Channels)
{
    LineText line;
    line.AddFixed(T, 2);
    line.Add(',');
    line.AddFixed(W, 2);
    for (int i = 0; i < LogChannelCount; ++i) {
        const int8_t s = States[size_t(i)];
        // A channel without a point at this row (kind "None", or a loaded
        // line without the item) writes an empty item.
        line.Add(',');
        if (Channels[size_t(i)].Kind() != 0 && s != StepTrace::NoPoint)
            line.Add(s ? '1' : '0');
    }
    line.Add("\r\n", 2);
    line.AppendTo(Out);
}

} // namespace

QByteArray WeightLog::LogFileHead() const
{
    QByteArray out;
    // The first line of the comment only.
    qsizetype end = 0;
    while (end < m_comment.size() && m_comment.at(end) != '\r' && m_comment.at(end) != '\n')
        ++end;
    out += m_comment.left(end);
    out += "\r\n";
    for (int i = 1; i <= LogChannelCount; ++i)
        out += QByteArray::number(Channel(i).Kind()) + ',';
    out += "\r\n";
    return out;
}

bool WeightLog::WriteLogPieces(const LogPieceSink &Put) const
{
    QByteArray piece = LogFileHead();
    std::array<StateCursor, LogChannelCount> cursors{
        StateCursor(m_channels[0].Trace()), StateCursor(m_channels[1].Trace()),
        StateCursor(m_channels[2].Trace()), StateCursor(m_channels[3].Trace()),
        StateCursor(m_channels[4].Trace()), StateCursor(m_channels[5].Trace()),
        StateCursor(m_channels[6].Trace()), StateCursor(m_channels[7].Trace())};
    std::array<int8_t, LogChannelCount> states {};
    const LogRows rows = m_store.Rows();
    for (qsizetype first = 0; first < rows.Size(); first += PieceRows) {
        const qsizetype end = std::min(first + PieceRows, rows.Size());
        piece.reserve(piece.size() + (end - first) * (20 + 2 * LogChannelCount));
        for (qsizetype row = first; row < end; ++row) {
            const double w = rows.Weight(row);
            if (!LogStore::HasWeight(w))
                continue;
            for (int i = 0; i < LogChannelCount; ++i)
                states[size_t(i)] = cursors[size_t(i)].At(uint32_t(row));
            AppendLogLine(piece, rows.Time(row), w, states, m_channels);
        }
        if (!Put(piece, end))
            return false;
        piece.clear();
    }
    return piece.isEmpty() || Put(piece, rows.Size());
}

QByteArray WeightLog::SaveLogBytes() const
{
    QByteArray out;
    out.reserve(m_store.RowCount() * (20 + 2 * LogChannelCount) + 64 + m_comment.size());
    WriteLogPieces([&out](const QByteArray &Piece, qsizetype) {
        out += Piece;
        return true;
    });
    return out;
}

void WeightLog::AppendLogFileRows(QByteArray &Out, qsizetype First, qsizetype End) const
{
    std::array<int8_t, LogChannelCount> states {};
    const LogRows rows = m_store.Rows();
    for (qsizetype row = std::max<qsizetype>(First, 0); row < std::min(End, rows.Size()); ++row) {
        const double w = rows.Weight(row);
        if (!LogStore::HasWeight(w))
            continue;
        for (int i = 0; i < LogChannelCount; ++i)
            states[size_t(i)] = m_channels[size_t(i)].Trace().StateAt(uint32_t(row));
        AppendLogLine(Out, rows.Time(row), w, states, m_channels);
    }
}

qsizetype WeightLog::FinalRows() const
{
    const LogRows rows = m_store.Rows();
    qsizetype n = rows.Size();
    const double last = n > 0 ? rows.Time(n - 1) : 0;
    while (n > 0 && rows.Time(n - 1) == last)
        --n;
    return n;
}

QByteArrayList WeightLog::SaveLog() const { return SplitLines(SaveLogBytes()); }

namespace {

// Walks bytes line by line, at any line break (CR LF, LF, CR); a last line
// without a break counts, an empty piece after the last break does not.
class LineReader
{
public:
    explicit LineReader(const QByteArray &Bytes) : m_data(Bytes.constData()), m_size(Bytes.size()) {}
    bool Next(QByteArrayView &Line)
    {
        if (m_pos >= m_size)
            return false;
        qsizetype i = m_pos;
        while (i < m_size && m_data[i] != '\r' && m_data[i] != '\n')
            ++i;
        Line = QByteArrayView(m_data + m_pos, i - m_pos);
        if (i < m_size && m_data[i] == '\r' && i + 1 < m_size && m_data[i + 1] == '\n')
            ++i;
        m_pos = i + 1;
        return true;
    }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

// The fields of a line without quotes, split as the reply field parser splits
// them (text between commas, at most its number of fields), without copying.
struct LineFields
{
    int Count = 0;
    std::array<QByteArrayView, ReplyFields::MaxFields> Field;

    explicit LineFields(QByteArrayView Line)
    {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= Line.size() && Count < ReplyFields::MaxFields; ++i)
            if (i == Line.size() || Line[i] == ',') {
                Field[size_t(Count++)] = Line.sliced(start, i - start);
                start = i + 1;
            }
    }
    // Field N (from 1) when it exists with 1 to 100 characters.
    bool Text(int N, QByteArrayView &Out) const
    {
        if (N > Count || Field[size_t(N - 1)].isEmpty() || Field[size_t(N - 1)].size() > 100)
            return false;
        Out = Field[size_t(N - 1)];
        return true;
    }
    // Field N read as the reply field parser reads a number: the digits after
    // the last character that is not a digit, space, "+", "." or "-"; negative
    // with a "-" anywhere; refused beyond the 32-bit range.
    bool Int(int N, int Min, int Max, int &Out) const
    {
        if (N > Count)
            return false;
        uint64_t value = 0;
        bool numeric = false, negative = false;
        for (const char c : Field[size_t(N - 1)]) {
            if (c >= '0' && c <= '9') {
                if (value <= uint64_t(INT32_MAX) + 1)
                    value = value * 10u + uint64_t(c - '0');
                numeric = true;
            } else if (c == '-') {
                negative = true;
            } else if (c != ' ' && c != '+' && c != '.') {
                value = 0;
                numeric = false;
            }
        }
        if (!numeric || !ReplyFields::FitsInt32(value, negative))
            return false;
        const int v = int(negative ? -int64_t(value) : int64_t(value));
        if (v < Min || v > Max)
            return false;
        Out = v;
        return true;
    }
};

// The same view of a line split by the reply field parser itself.
struct ParsedFields
{
    ReplyFields P;
    explicit ParsedFields(QByteArrayView Line) { P.Parse(Line.toByteArray(), false); }
    bool Text(int N, QByteArrayView &Out) const
    {
        if (N > P.FieldCount() || P.Texts().at(N - 1).isEmpty() || P.Texts().at(N - 1).size() > 100)
            return false;
        Out = P.Texts().at(N - 1);
        return true;
    }
    bool Int(int N, int Min, int Max, int &Out) const { return P.GetInt(N, Min, Max, Out); }
};

double TextToFloat(QByteArrayView Text)
{
    return DecimalTextToFloat(QByteArray::fromRawData(Text.data(), Text.size()));
}

} // namespace

QByteArrayList WeightLog::SplitLines(const QByteArray &Bytes)
{
    QByteArrayList lines;
    LineReader reader(Bytes);
    QByteArrayView line;
    while (reader.Next(line))
        lines << line.toByteArray();
    return lines;
}

bool WeightLog::LoadLog(const QByteArrayList &Lines, QString *Error)
{
    if (!BeginLoad(Lines.size() >= 2, Lines.value(0), Lines.value(1), Error))
        return false;
    m_store.Reserve(Lines.size() - 2);
    for (qsizetype l = 2; l < Lines.size(); ++l)
        LoadSample(Lines.at(l));
    if (!m_store.Empty())
        emit samplesChanged(0);
    return true;
}

// A file being loaded in blocks: the start of a line cut by a block's end,
// the head lines so far, and the rows to make room for.
struct WeightLog::LoadState
{
    QByteArray Carry;
    QByteArray Comment;
    int HeadLines = 0;
    qsizetype ReserveRows = 0;
};

bool WeightLog::FeedLoad(LoadState &S, QByteArrayView Block, bool End, QString *Error)
{
    // Lines end at any line break (CR LF, LF, CR); a last line without a
    // break counts, an empty piece after the last break does not. A CR at
    // a block's end waits for the next block, which may start with its LF.
    QByteArrayView data = Block;
    if (!S.Carry.isEmpty()) {
        S.Carry.append(Block);
        data = S.Carry;
    }
    const char *p = data.constData();
    const qsizetype n = data.size();
    qsizetype pos = 0;
    const auto take = [&](QByteArrayView Line) {
        if (S.HeadLines == 0) {
            S.Comment = Line.toByteArray();
            S.HeadLines = 1;
        } else if (S.HeadLines == 1) {
            S.HeadLines = 2;
            BeginLoad(true, S.Comment, Line.toByteArray(), Error);
            m_store.Reserve(S.ReserveRows);
        } else {
            LoadSample(Line);
        }
    };
    for (;;) {
        qsizetype i = pos;
        while (i < n && p[i] != '\r' && p[i] != '\n')
            ++i;
        if (i == n) {
            if (End && pos < n) {
                take(data.sliced(pos));
                pos = n;
            }
            break;
        }
        if (p[i] == '\r' && i + 1 == n && !End)
            break;
        take(data.sliced(pos, i - pos));
        pos = i + 1;
        if (p[i] == '\r' && pos < n && p[pos] == '\n')
            ++pos;
    }
    S.Carry = data.sliced(pos).toByteArray();
    if (End) {
        if (S.HeadLines < 2)
            return BeginLoad(false, {}, {}, Error);
        if (!m_store.Empty())
            emit samplesChanged(0);
    }
    return true;
}

bool WeightLog::LoadLogBytes(const QByteArray &Bytes, QString *Error)
{
    LoadState s;
    // About 30 bytes a sample line.
    s.ReserveRows = Bytes.size() / 30;
    return FeedLoad(s, Bytes, true, Error);
}

bool WeightLog::BeginLoad(bool TwoLines, const QByteArray &Comment, const QByteArray &Kinds,
                           QString *Error)
{
    SetComment({});
    Clear();
    m_origin = LogOrigin();
    if (!TwoLines) {
        if (Error)
            *Error = QStringLiteral("Invalid log file: fewer than two lines");
        return false;
    }
    SetComment(Comment);
    ReplyFields p;
    p.Parse(Kinds, false);
    bool anyKindChanged = false;
    for (int i = 1; i <= LogChannelCount; ++i) {
        // A missing or out-of-range kind leaves the channel unused.
        int kind = 0;
        if (!p.GetInt(i, 0, ChannelKindCount - 1, kind))
            kind = 0;
        anyKindChanged |= Channel(i).Kind() != kind;
        m_channels[size_t(i - 1)].SetKind(kind);
    }
    if (anyKindChanged)
        emit kindsChanged();
    return true;
}

void WeightLog::LoadSample(QByteArrayView Line)
{
    // Quotes change how a line splits: such a line goes through the parser.
    if (Line.contains('"'))
        AddLoadedSample(ParsedFields(Line));
    else
        AddLoadedSample(LineFields(Line));
}

template <class Fields> void WeightLog::AddLoadedSample(const Fields &F)
{
    QByteArrayView text;
    if (!F.Text(1, text))
        return;
    const double t = TextToFloat(text);
    const double w = F.Text(2, text) ? TextToFloat(text) : LogStore::NoWeight;
    const uint32_t row = m_store.Append(t, w, false).Row;
    for (int i = 1; i <= LogChannelCount; ++i) {
        int v = 0;
        if (F.Int(i + 2, 0, 1, v))
            m_channels[size_t(i - 1)].AddPoint(v != 0, row);
        else
            m_channels[size_t(i - 1)].AddNoPoint(row);
    }
}

namespace {

// Writes the pieces of Write into Path through a FileReplacement; Progress
// (when given) hears the rows done after each piece and may stop the write.
bool WritePieces(const QString &Path, QString *Error, qsizetype Rows, const FileProgress &Progress,
                 const std::function<bool(const WeightLog::LogPieceSink &)> &Write)
{
    FileReplacement file;
    if (!file.Begin(Path, Error))
        return false;
    bool failed = false;
    const bool whole = Write([&](const QByteArray &Piece, qsizetype RowsDone) {
        if (!file.Write(Piece, Error)) {
            failed = true;
            return false;
        }
        return !Progress || Progress(RowsDone, Rows);
    });
    if (!whole) {
        // Stopped, or a write failed: the file stays as it was.
        file.Abandon();
        return false;
    }
    return !failed && file.Commit(Error);
}

} // namespace

bool WeightLog::SaveLogFile(const QString &Path, QString *Error, const FileProgress &Progress) const
{
    return WritePieces(Path, Error, m_store.RowCount(), Progress,
                       [this](const LogPieceSink &Put) { return WriteLogPieces(Put); });
}

bool WeightLog::ExportCsvFile(const QString &Path, QString *Error, const FileProgress &Progress) const
{
    return WritePieces(Path, Error, m_store.RowCount(), Progress,
                       [this](const LogPieceSink &Put) { return WriteCsvPieces(Put); });
}

bool WeightLog::LoadLogFile(const QString &Path, QString *Error, const FileProgress &Progress,
                            qsizetype BlockBytes)
{
    LoadState s;
    qint64 done = 0;
    const auto take = [&](QByteArrayView Block, qint64 Total) {
        if (done == 0 && Total > 0)
            s.ReserveRows = qsizetype(Total / 30);
        done += Block.size();
        FeedLoad(s, Block, false, Error);
        return !Progress || Progress(done, Total);
    };
    if (!ReadFileInBlocks(Path, take, Error, LogFileMaxBytes, FileSource::Regular, BlockBytes)) {
        // Stopped, or the file failed part way: no half log is left. A file
        // that cannot be opened leaves the log as it was.
        if (s.HeadLines == 2) {
            SetComment({});
            Clear();
        }
        return false;
    }
    return FeedLoad(s, {}, true, Error);
}
