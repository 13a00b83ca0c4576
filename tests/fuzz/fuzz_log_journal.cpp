// The journal reader, on the bytes of a journal left behind: whatever the
// damage, it reads without fault and the same twice, its summary (from the
// end) reads without fault, and a log loads exactly the samples it reads.
#include "FuzzSupport.h"
#include "logging/LogJournal.h"
#include "logging/WeightLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(Data, Size), ".journal");
    JournalReader reader;
    if (!reader.Open(path, nullptr))
        return 0;
    qint64 sum = 0;
    const qint64 read = reader.ReadSamples([&sum](const JournalSample &S) { sum += S.Count; });
    qint64 sumAgain = 0;
    FUZZ_CHECK(reader.ReadSamples([&sumAgain](const JournalSample &S) { sumAgain += S.Count; }) == read);
    FUZZ_CHECK(sumAgain == sum);
    qint64 count = 0;
    double duration = 0;
    reader.Summary(count, duration);
    WeightLog log;
    FUZZ_CHECK(log.LoadJournalFile(path, nullptr));
    FUZZ_CHECK(log.Store().RowCount() == read);
    return 0;
}
