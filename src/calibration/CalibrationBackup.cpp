// Calibrator's backup and restore: the calibration blocks read into a file,
// and a file's blocks written back, each checked.
#include "calibration/Calibration.h"
#include "calibration/CalibrationSteps.h"

#include "config/VersionInfo.h"
#include "config/IniDocument.h"
#include "config/UserInteraction.h"
#include "link/ReplyFields.h"
#include "session/ViewerSession.h"
#include "settings/SettingsFields.h"
#include "settings/IndicatorSettings.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cmath>

using namespace CalibrationConstants;

namespace {

// "0, 1 and 2"
QString BlockList(const QList<int> &Blocks)
{
    QStringList out;
    for (int n : Blocks)
        out << QString::number(n);
    if (out.size() < 2)
        return out.join(QString());
    const QString last = out.takeLast();
    return out.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The block number of a line "BCAn=...", -1 for none.
int LineBlock(const QByteArray &Line)
{
    bool ok = false;
    // The number between "BCA" (three bytes) and the first '='; for "BCA3=..." it reads mid(3, 1),
    // which is "3". A line with no number there gives -1.
    const int n = Line.mid(3, Line.indexOf('=') - 3).toInt(&ok);
    return ok ? n : -1;
}

// A block goes out as one command: printable ASCII without the terminator.
bool SendableBlock(const QByteArray &Block)
{
    // Each byte must be printable ASCII (0x20 to 0x7E) and not ';'. An empty block passes this
    // test, so empty blocks are caught separately as missing.
    return std::all_of(Block.begin(), Block.end(),
                       [](char c) { return c >= 0x20 && c <= 0x7E && c != ';'; });
}

} // namespace

// --- backup and restore

QString Calibrator::BlockNumbers(const QList<int> &Blocks)
{
    // Unlike BlockList, this separates every number with ", " and gives "none" for an empty list.
    if (Blocks.isEmpty())
        return QStringLiteral("none");
    QStringList out;
    for (int n : Blocks)
        out << QString::number(n);
    return out.join(QStringLiteral(", "));
}

int Calibrator::CalChecksum(const QByteArrayList &Lines)
{
    // The sum starts at 165 and adds each byte, then 13 + 10 for the CR LF after each line. For
    // the lines {"AB"} that is 165 + 65 + 66 + 23 = 319, and an empty list gives 165.
    quint32 sum = 165;
    for (const QByteArray &line : Lines) {
        // The quint8 cast makes bytes above 0x7F add 128 to 255 rather than negative values.
        for (char c : line)
            sum += quint8(c);
        sum += '\r' + '\n';
    }
    return int(sum);
}

QByteArrayList Calibrator::ReadCalBlocks()
{
    QByteArrayList lines;
    // Each block n is asked for with "BCA?n;". The reply text is taken from ReplyTag and kept as
    // the line "BCAn=" followed by that text.
    for (int n = 0; n < BlockCount; ++n) {
        const QByteArray number = QByteArray::number(n);
        const QByteArray query = "BCA?" + number + ";";
        bool answered = false;
        QByteArray block;
        // A reply that begins with another number is another block's (a late
        // reply): the block is asked for once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A reply counts as an answer only when the exchange succeeded and the text is longer
            // than one byte.
            answered = m_channel.SendAndWait(query, false,
                                            m_channel.Handler(&CommandChannel::ReplyText), "BCA") &&
                       m_channel.ReplyTag().size() > 1;
            // Only a reply that belongs to another block gets the second try. An exchange that
            // fails is not repeated.
            if (!answered)
                break;
            block = m_channel.ReplyTag();
            if (block.startsWith(number))
                break;
        }
        // A block that fails gets a warning and is left out, so the list can hold fewer than
        // BlockCount lines.
        if (answered && block.startsWith(number))
            lines << "BCA" + number + "=" + block;
        else if (answered)
            m_ui.ShowWarning(QStringLiteral("Reading calibration information from indicator failed: "
                                           "asked twice for calibration block %1, the indicator "
                                           "answered with another block both times.")
                                .arg(n));
        else
            m_ui.ShowWarning(QStringLiteral("Reading calibration information from indicator failed"));
    }
    // This count is what BlocksRead() reports for the last read.
    m_blocksRead = int(lines.size());
    return lines;
}

std::optional<int> Calibrator::ReadChecksum()
{
    // Once a reading of this step has failed, later readings return nothing at once instead of
    // waiting out another time-out.
    if (m_readingFailed)
        return std::nullopt;
    QByteArrayList lines;
    for (int n = 0; n < BlockCount; ++n) {
        const QByteArray number = QByteArray::number(n);
        QByteArray block;
        // The handler keeps the reply and ends the wait, succeeding unless the reply is "?".
        const ReplyHandler handler = [this, &block](const QByteArray &Reply) {
            block = Reply;
            m_channel.EndWait(Reply != "?");
        };
        // A block that is refused, missing or another block's leaves the sum
        // unknown.
        if (!m_channel.SendAndWaitQuietly("BCA?" + number + ";", false, handler, "BCA")) {
            // Only a failed exchange sets m_readingFailed. A short reply or another block's reply
            // returns nothing but still lets later readings be tried.
            m_readingFailed = true;
            return std::nullopt;
        }
        if (block.size() <= 1 || !block.startsWith(number))
            return std::nullopt;
        lines << "BCA" + number + "=" + block;
    }
    // The sum is taken over the same "BCAn=block" lines that a backup file holds, so it can be
    // compared with a file's checksum.
    return CalChecksum(lines);
}

std::optional<QString> Calibrator::WriteCalFile(const QString &FileName)
{
    // The blocks are read first, and ReadCalBlocks warns about any it could not get. Backup later
    // uses the kept lines to say which blocks the file lacks.
    const QByteArrayList lines = ReadCalBlocks();
    m_lastBackupLines = lines;
    QString version, product;
    GetViewerVersion(version, product);
    IniDocument ini;
    QString error;
    // Other sections and keys of an existing file stay as they are.
    if (QFile::exists(FileName) && !ini.LoadFile(FileName, &error))
        return error;
    // These header values come from the session's model. ReadCalFile compares each of them with
    // the indicator connected at restore time.
    const IndicatorSettings &m = m_session.Settings();
    ini.WriteString(HeaderSection, "ViewerProduct", product.toUtf8());
    ini.WriteString(HeaderSection, "ViewerVersion", version.toUtf8());
    ini.WriteString(HeaderSection, "IndicatorModel", m.UnitId);
    ini.WriteString(HeaderSection, "IndicatorVersion", m.FirmwareVersion);
    ini.WriteString(HeaderSection, "IndicatorSerialNo", m.SerialNumber);
    for (const QByteArray &line : lines) {
        // Each line is split at its first '=', giving the key "BCAn" and the block text as the
        // value.
        const qsizetype eq = line.indexOf('=');
        ini.WriteString(CalSection, line.left(eq), line.mid(eq + 1));
    }
    // The checksum covers only the lines actually read.
    ini.WriteInteger(CalSection, "Checksum", CalChecksum(lines));
    if (!ini.SaveFile(FileName, &error))
        return error;
    return std::nullopt;
}

bool Calibrator::ReadCalFile(const QString &FileName, QString &Error)
{
    IniDocument ini;
    // LoadFile fills Error when the file cannot be read, and nothing is asked or sent.
    if (!ini.LoadFile(FileName, &Error))
        return false;
    QString version, product;
    GetViewerVersion(version, product);
    QByteArrayList lines;
    QList<int> missing, damaged;
    for (int n = 0; n < BlockCount; ++n) {
        const QByteArray key = "BCA" + QByteArray::number(n);
        const QByteArray value = ini.ReadString(CalSection, key);
        // Each block begins with its own number: one under another key would
        // be sent in the wrong place, and its own place left as it was.
        if (!value.isEmpty() && !value.startsWith(QByteArray::number(n))) {
            // A block under the wrong key ends the restore before any question. m_cancelled stays
            // false, so Run shows Error.
            Error = WrongBlockText(n, value);
            return false;
        }
        // Missing and damaged blocks are noted, but their lines are still appended. That keeps
        // lines[n] as block n and includes them in the checksum.
        if (value.isEmpty())
            missing << n;
        else if (!SendableBlock(value))
            damaged << n;
        lines << key + "=" + value;
    }
    QStringList questions;
    // The stored checksum is compared with the sum of the lines; a file without the key reads as
    // 0.
    if (ini.ReadInteger(CalSection, "CheckSum", 0) != CalChecksum(lines))
        questions << QStringLiteral("Stored checksum is incorrect. Continue?");
    // An empty block would leave the indicator with a broken calibration:
    // such a block is never sent, and the person says whether the others go.
    const auto numbers = [](const QList<int> &Blocks) {
        // This formats like BlockNumbers without the "none" case; it is only called on non-empty
        // lists.
        QStringList out;
        for (int n : Blocks)
            out << QString::number(n);
        return out.join(QStringLiteral(", "));
    };
    // The question is worded for one block or several; for example, missing {1, 3} asks about
    // "blocks 1, 3".
    if (!missing.isEmpty())
        questions << (missing.size() == 1
                          ? QStringLiteral("The file holds no calibration block %1. Continue?")
                          : QStringLiteral("The file holds no calibration blocks %1. Continue?"))
                         .arg(numbers(missing));
    // A block with a terminator or a control character in it would send more
    // than the block (any command after a ";"): it is never sent either.
    if (!damaged.isEmpty())
        questions << (damaged.size() == 1
                          ? QStringLiteral("Calibration block %1 of the file is damaged. Continue?")
                          : QStringLiteral("Calibration blocks %1 of the file are damaged. Continue?"))
                         .arg(numbers(damaged));
    const IndicatorSettings &m = m_session.Settings();
    // Each header key of the file is compared with the current value; a differing or absent value
    // adds that key's question.
    const struct
    {
        const char *Key;
        QByteArray Current;
        const char *Question;
    } headers[] = {
        {"ViewerProduct", product.toUtf8(), "Viewer is different. Continue?"},
        {"ViewerVersion", version.toUtf8(), "Viewer version is different. Continue?"},
        {"IndicatorModel", m.UnitId, "Indicator model is different. Continue?"},
        {"IndicatorVersion", m.FirmwareVersion, "Indicator software version is different. Continue?"},
        {"IndicatorSerialNo", m.SerialNumber, "Z810 serial number is different. Continue?"},
    };
    for (const auto &h : headers)
        if (ini.ReadString(HeaderSection, h.Key) != h.Current)
            questions << QString::fromLatin1(h.Question);
    // The restore question is always the last one asked, after every warning question.
    questions << RestoreQuestion(FileName, m.SerialNumber);
    // The questions are asked in the order checksum, missing, damaged, headers, restore. The first
    // No sets m_cancelled and returns false with Error left empty.
    for (const QString &q : questions)
        if (!m_ui.AskYesNo(q)) {
            m_cancelled = true;
            return false;
        }
    // Only blocks that are neither missing nor damaged are sent, in block order.
    QByteArrayList present;
    for (int n = 0; n < BlockCount; ++n)
        if (!missing.contains(n) && !damaged.contains(n))
            present << lines[n];
    // The error may be empty when the link closed; Run then shows nothing more.
    if (std::optional<QString> e = WriteCalBlocks(present)) {
        Error = *e;
        return false;
    }
    return true;
}

QString Calibrator::WrongBlockText(int Key, const QByteArray &Block)
{
    // Only the first byte is looked at. For key 2 and a block "3...", the text says it "begins
    // with block number 3".
    const QString begins = Block.isEmpty() || Block[0] < '0' || Block[0] > '9'
                               ? QStringLiteral("does not begin with a block number")
                               : QStringLiteral("begins with block number %1").arg(QChar::fromLatin1(Block[0]));
    return QStringLiteral("Calibration block %1 of the file (key BCA%1) %2: the file does not hold "
                          "the indicator's blocks under their own keys. Nothing was sent.")
        .arg(Key)
        .arg(begins);
}

QString Calibrator::RestoreStoppedText(int Block, bool Refused, const QList<int> &Taken)
{
    const QString what = Refused
                             ? QStringLiteral("The indicator refused calibration block %1.").arg(Block)
                             : QStringLiteral("The indicator did not answer calibration block %1.")
                                   .arg(Block);
    QString state;
    // There are three cases. Refused with nothing taken means the calibration is unchanged;
    // unanswered with nothing taken means block Block's fate is unknown; otherwise the working
    // calibration is mixed. For example, Block 2 refused with Taken {0, 1} gives "It took blocks 0
    // and 1 before it...".
    if (Taken.isEmpty() && Refused)
        state = QStringLiteral("It took no block before it: its calibration is as it was before.");
    else if (Taken.isEmpty())
        state = QStringLiteral("It took no block before it; whether it took block %1 is unknown.")
                    .arg(Block);
    else
        state = QStringLiteral("It took %1 %2 before it, so its working calibration now mixes the "
                               "file's blocks with its own%3; restore a complete backup before "
                               "weighing.")
                    .arg(Taken.size() == 1 ? QStringLiteral("block") : QStringLiteral("blocks"))
                    .arg(BlockList(Taken))
                    .arg(Refused ? QString()
                                 : QStringLiteral(" (whether it took block %1 is unknown)").arg(Block));
    return what + QStringLiteral(" The restore stopped and nothing was saved (no \"TDD1\"). ") +
           state;
}

std::optional<QString> Calibrator::WriteCalBlocks(const QByteArrayList &Lines)
{
    // These lists are reset for each restore. Restore uses m_blocksTaken to decide whether to read
    // the settings back after a partial restore.
    m_blocksTaken.clear();
    m_blocksSent.clear();
    for (const QByteArray &line : Lines) {
        const QByteArray value = line.mid(line.indexOf('=') + 1);
        if (value.isEmpty())
            continue; // never an empty block
        // The block number comes from the line's key, not from the block text; ReadCalFile has
        // already checked that the two agree.
        const int n = LineBlock(line);
        bool refused = false;
        // A refused or unanswered block stops the restore: the blocks belong
        // together, and the save question is not asked.
        if (!Ack("BCA" + value + ";", &refused)) {
            // A link that closed is reported as such (the outcome unknown).
            if (!m_channel.LinkOpen())
                return QString();
            // The stop text names the block and the blocks the indicator took before it, in the
            // order they were sent.
            return RestoreStoppedText(n, refused, m_blocksTaken);
        }
        // A block counts as taken only once its command was acknowledged.
        m_blocksTaken << n;
        m_blocksSent << line;
    }
    // With no block sent there is nothing to save: the indicator's
    // calibration is as it was.
    if (m_blocksTaken.isEmpty())
        return QStringLiteral("Nothing was restored: the file holds no calibration block that could be "
                              "sent. The indicator's calibration is as it was.");
    // The save question is asked only after every block was taken; its result is the operation's
    // error.
    return AskSaveCalibration();
}

bool Calibrator::Backup()
{
    // Backup runs without What or Step, so it makes no record and a lost link triggers no
    // read-back.
    return Run([this]() -> std::optional<QString> {
        const std::optional<QString> name = m_ui.ChooseFile(
            true, QStringLiteral("Select filename for calibration data"),
            QStringLiteral("Calibration files (*.cal)|*.cal|All files (*.*)|*.*"),
            QStringLiteral("cal"));
        // Cancelling the file chooser ends the backup without error, and nothing is read.
        if (!name)
            return std::nullopt;
        if (std::optional<QString> error = WriteCalFile(*name))
            return error;
        // Where it went, and what it lacks.
        QList<int> missing;
        // The list starts with every block number, and each number read is removed from it.
        for (int n = 0; n < BlockCount; ++n)
            missing << n;
        for (const QByteArray &line : m_lastBackupLines)
            missing.removeAll(LineBlock(line));
        if (missing.isEmpty())
            m_ui.ShowMessage(QStringLiteral("Calibration backup written to %1").arg(*name));
        else
            m_ui.ShowWarning(QStringLiteral("Calibration backup written to %1 without %2 %3, which "
                                           "could not be read.")
                                .arg(*name)
                                .arg(missing.size() == 1 ? QStringLiteral("block")
                                                         : QStringLiteral("blocks"))
                                .arg(BlockList(missing)));
        return std::nullopt;
    });
}

bool Calibrator::Restore()
{
    bool restored = false;
    // These lists are cleared before Run, so the check after it sees only this restore's blocks,
    // even when the file was never chosen.
    m_blocksTaken.clear();
    m_blocksSent.clear();
    const bool ok = Run([&]() -> std::optional<QString> {
        const std::optional<QString> name = m_ui.ChooseFile(
            false, QStringLiteral("Select filename containing calibration data"),
            QStringLiteral("Calibration files (*.cal)|*.cal|All files (*.*)|*.*"),
            QStringLiteral("cal"));
        if (!name)
            return std::nullopt;
        // The file name is the record's first value, added before any question is asked.
        m_values.append({QStringLiteral("File"), *name});
        QString error;
        restored = ReadCalFile(*name, error);
        // A No answer leaves error empty, so Run ends without an error, and the false result comes
        // from restored.
        if (!restored && !error.isEmpty())
            return error;
        return std::nullopt;
    }, QStringLiteral("calibration restore"), CalibrationStep::Restore);
    // After a restore that stopped part way the settings show what the
    // indicator now holds.
    if ((ok && restored) || (!m_blocksTaken.isEmpty() && m_session.Connected()))
        m_session.ReadSettings();
    // Passing false means no mV/V values are added to a restore's record, even after the settings
    // were read.
    EmitRecord(false);
    // True only when Run ended without error and the blocks were sent and the save was answered.
    return ok && restored;
}
