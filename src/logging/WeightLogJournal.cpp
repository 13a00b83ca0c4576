// WeightLog's side of a journal (see LogJournal.h): the header of a log,
// the states byte of a sample, and reading a journal back into a log.
#include "logging/LogJournal.h"
#include "logging/WeightLog.h"

#include <QTimeZone>

JournalHeader JournalHeaderFor(const WeightLog &Log)
{
    JournalHeader h;
    h.Origin = Log.Origin();
    if (h.Origin.StartMs >= 0)
        h.StartText = IsoLocalTime(h.Origin.StartMs, QTimeZone::systemTimeZone());
    h.Comment = Log.Comment();
    for (int i = 0; i < LogChannelCount; ++i)
        h.Kinds[size_t(i)] = Log.Channel(i + 1).Kind();
    h.SampleInterval = Log.SampleInterval();
    h.WeightDivisor = Log.WeightDivisor();
    return h;
}

quint8 JournalStates(const std::array<int, LogChannelCount> &Kinds, bool UseWord2, int Status1, int Status2)
{
    quint8 states = 0;
    for (int i = 0; i < LogChannelCount; ++i)
        if (Kinds[size_t(i)] != 0 && StateFromStatus(Kinds[size_t(i)], UseWord2, Status1, Status2))
            states |= quint8(1u << i);
    return states;
}

bool WeightLog::LoadJournalFile(const QString &Path, QString *Error)
{
    JournalReader reader;
    if (!reader.Open(Path, Error))
        return false;
    const JournalHeader &h = reader.Header();
    QByteArray kinds;
    for (int k : h.Kinds)
        kinds += QByteArray::number(k) + ',';
    BeginLoad(true, h.Comment, kinds, Error);
    m_origin = h.Origin;
    m_sampleInterval = h.SampleInterval;
    SetWeightDivisor(h.WeightDivisor);
    qint64 count = 0;
    double duration = 0;
    if (reader.Summary(count, duration))
        m_store.Reserve(count);
    // Rows are added as a running log adds them, so equal times are spread
    // the same way.
    reader.ReadSamples([this](const JournalSample &S) {
        const uint32_t row = m_store.Append(S.T, double(S.Count) / m_weightDivisor).Row;
        for (int i = 0; i < LogChannelCount; ++i)
            m_channels[size_t(i)].AddPoint((S.States >> i) & 1, row);
    });
    SetComment(reader.Comment());
    if (!m_store.Empty())
        emit samplesChanged(0);
    return true;
}
