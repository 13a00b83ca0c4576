// WeightLog's reading of a journal (see LogJournal.h).
#include "logging/LogJournal.h"
#include "logging/WeightLog.h"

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
