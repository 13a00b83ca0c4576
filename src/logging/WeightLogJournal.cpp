// WeightLog's side of a journal (see LogJournal.h): the header of a log,
// the states byte of a sample, reading a journal back into a log, and the
// journal a running log writes.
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
    // The log is the journal's until it is saved or discarded.
    m_journalPath = Path;
    m_unsaved = !m_store.Empty();
    emit journalChanged();
    if (!m_store.Empty())
        emit samplesChanged(0);
    return true;
}

// ---------------------------------------------------------------- the running log's journal

WeightLog::~WeightLog() = default;

void WeightLog::OpenJournal()
{
    // A Begin without a Clear before it starts a journal of its own too.
    if (m_journal)
        FinishJournal();
    if (m_journalFolder.isEmpty())
        return;
    auto journal = std::make_unique<LogJournal>();
    QString error;
    const JournalHeader header = JournalHeaderFor(*this);
    if (!journal->Open(m_journalFolder, header, &error)) {
        emit journalFailed(error);
        return;
    }
    connect(journal.get(), &LogJournal::writeFailed, this, &WeightLog::journalFailed);
    m_journalKinds = header.Kinds;
    m_journal = std::move(journal);
    m_journalPath = m_journal->Path();
    emit journalChanged();
}

void WeightLog::AppendToJournal(double T, int Count, bool UseWord2, int Status1, int Status2)
{
    m_unsaved = true;
    if (m_journal)
        m_journal->Append(T, Count, JournalStates(m_journalKinds, UseWord2, Status1, Status2));
}

void WeightLog::CommentToJournal()
{
    if (m_journal)
        m_journal->SetComment(m_comment);
}

void WeightLog::FlushJournal()
{
    if (m_journal)
        m_journal->Flush();
}

void WeightLog::LogSaved()
{
    m_unsaved = false;
    if (m_logMode == 0)
        FinishJournal();
}

bool WeightLog::FinishJournal()
{
    if (m_journalPath.isEmpty())
        return true;
    QString error;
    bool ok = true;
    if (m_journal) {
        ok = m_journal->Finish(&error);
        m_journal.reset();
    } else {
        ok = LogJournal::Remove(m_journalPath, &error);
    }
    m_journalPath.clear();
    emit journalChanged();
    if (!ok)
        emit journalFailed(error);
    return ok;
}
