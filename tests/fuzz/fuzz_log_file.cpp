// The weight log's two readers: a log file as it is opened (from its bytes and
// from its list of lines, which must agree), saved and opened again unchanged;
// and the same bytes as replies to a running log, whose rows must also save
// and open again unchanged.
#include "FuzzSupport.h"
#include "logging/WeightLog.h"

#include <cmath>

namespace {

// Opened from its bytes, the saved log gives the same bytes again. Numbers are
// read digit by digit, exact up to 15 significant digits: beyond that (a
// hand-edited file; and a number of a hundred digits is longer than a field
// may be) the saved file need only open.
void CheckSavesAndOpensAgain(const WeightLog &Log)
{
    const QByteArray saved = Log.SaveLogBytes();
    WeightLog again;
    FUZZ_CHECK(again.LoadLogBytes(saved));
    const QByteArray resaved = again.SaveLogBytes();
    bool exact = true;
    const LogStore &store = Log.Store();
    for (qsizetype r = 0; r < store.RowCount() && exact; ++r)
        exact = std::fabs(store.Time(r)) < 1e13 && !(std::fabs(store.Weight(r)) >= 1e13);
    if (!exact)
        return;
    if (resaved != saved)
        fprintf(stderr, "saved:\n%s\nsaved again:\n%s\n", saved.toPercentEncoding(" ,.\r\n").constData(),
                resaved.toPercentEncoding(" ,.\r\n").constData());
    FUZZ_CHECK(resaved == saved);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray input = fuzz::Bytes(Data, Size);

    // The file.
    WeightLog fromBytes, fromLines;
    QString errorBytes, errorLines;
    const QByteArrayList lines = WeightLog::SplitLines(input);
    const bool loaded = fromBytes.LoadLogBytes(input, &errorBytes);
    FUZZ_CHECK(loaded == fromLines.LoadLog(lines, &errorLines));
    FUZZ_CHECK(errorBytes == errorLines);
    FUZZ_CHECK(fromBytes.SaveLogBytes() == fromLines.SaveLogBytes());
    fromBytes.ExportCsv();
    if (loaded)
        CheckSavesAndOpensAgain(fromBytes);

    // The replies: the first byte chooses the mode, the reply format and the
    // channels' kinds; each line arrives a few milliseconds after the last,
    // sometimes at the same time.
    if (Size == 0)
        return 0;
    double now = 0;
    WeightLog live([&now] { return now; });
    const uint8_t choice = Data[0];
    live.SetCof12(choice & 1);
    live.SetSampleInterval((choice & 2) ? 100 : 0);
    for (int i = 1; i <= LogChannelCount; ++i)
        live.SetChannelKind(i, (choice + i * 3) % ChannelKindCount);
    live.SetWeightDivisor(1 + (choice >> 5));
    live.Begin((choice & 2) ? 2 : 1);
    for (const QByteArray &line : lines) {
        now += 0.001 * double(line.size() % 4);
        live.LogReply(line);
    }
    live.End();
    const LogStore &store = live.Store();
    FUZZ_CHECK(store.RowCount() <= lines.size());
    for (qsizetype r = 1; r < store.RowCount(); ++r)
        FUZZ_CHECK(store.Time(r - 1) <= store.Time(r));
    for (qsizetype r = 0; r < store.RowCount(); ++r)
        FUZZ_CHECK(std::isfinite(store.Weight(r)));
    live.ExportCsv();
    CheckSavesAndOpensAgain(live);
    return 0;
}
