// Calibration operations on a scripted indicator: the frame around every
// operation, the progress wait, the indicator's error codes, the direct mV/V
// checks, linearisation points, calibration backup and restore, the questions
// before a calibration, the passcode around protected steps, and a link lost
// during a calibration.
#include "common/CaseName.h"
#include "SessionRig.h"

#include "calibration/Calibration.h"
#include "config/IniDocument.h"

#include <QTemporaryDir>
#include <functional>
#include <tuple>
#include <vector>
#include <gtest/gtest.h>

namespace {

// Test double for the calibration hooks: it records each window lock and unlock, each progress
// status and each settings refill. It also checks that the channel reports a calibration as busy
// during every progress callback. SetUp points Channel at the session's channel before any
// calibration runs.
class RecordingCalHooks : public CalibrationHooks
{
public:
    void LockWindow(bool Locked) override
    {
        Locks << Locked;
    }
    void CalibrationProgress(const QByteArray &Mnemonic, int Status, int Remaining) override
    {
        Progress << Status;
        // The flag starts true and is combined with && on each callback, so a single callback seen
        // while the channel is not busy leaves it false for the rest of the test.
        CalBusyInProgress = CalBusyInProgress && Channel->CalBusy();
    }
    // Counts how often the calibrator asks for the controls to be refilled from the settings; the
    // linearisation tests expect exactly one refill per point that is set.
    void SettingsToControls() override { ++Refills; }
    CommandChannel *Channel = nullptr;
    QList<bool> Locks;
    bool CalBusyInProgress = true;
    QList<int> Progress;
    int Refills = 0;
};

class CalibrationTest : public ::testing::Test, public SessionFixture
{
protected:
    // The order matters. The calibration display must be attached before connecting, and the
    // session must be connected and read before the default answers are set. Mark then makes
    // SinceMark count only what a test sends, and Ui.Clear drops any messages left over from the
    // connection. The default LDN? and LWN? replies report a finished status, so any calibration
    // that is not scripted ends its wait after its polls.
    void SetUp() override
    {
        CalHooks.Channel = &Session.Channel();
        Session.Channel().SetCalibrationLcd(&CalLcd);
        Connect();
        AsIfRead();
        Indicator.Answers["LDN?"] = "0,0";
        Indicator.Answers["LWN?"] = "20000,0";
        // Backup reads five blocks, BCA?0 to BCA?4, and each one answers with its own block text.
        for (int n = 0; n < 5; ++n)
            Indicator.Answers["BCA?" + QByteArray::number(n)] = Block(n);
        Mark();
        Ui.Clear();
    }

    // Every block begins with its own number.
    static QByteArray Block(int n) { return QByteArray::number(n) + "Bx7f3,A" + QByteArray::number(n * 11); }

    // Appends the replies to that command's queue in order, so repeated sends of the command take
    // them one after another. Tests clear a queue to fall back to the default answer.
    void Script(const QByteArray &Command, const QByteArrayList &Replies)
    {
        for (const QByteArray &r : Replies)
            Indicator.Script[Command].enqueue(r);
    }
    // Matches by prefix, so "BCA" would also match any "BCA?" query sent after the mark. The
    // restore tests mark after the backup, so only block writes remain.
    QByteArrayList Sent(const QByteArray &Prefix) const
    {
        QByteArrayList out;
        for (const QByteArray &c : SinceMark())
            if (c.startsWith(Prefix))
                out << c;
        return out;
    }
    // Replaces any answers still queued. Each question the calibrator asks takes the next answer
    // in turn.
    void Answer(std::initializer_list<bool> Answers)
    {
        Ui.Answers.clear();
        for (bool a : Answers)
            Ui.Answers.enqueue(a);
    }
    // Returns only the question texts, in the order they were asked, so a test can check both
    // which questions came and their sequence.
    QStringList Questions() const
    {
        QStringList out;
        for (const auto &e : Ui.Events)
            if (e.first == ScriptedInteraction::Question)
                out << e.second;
        return out;
    }
    // The file lives in the temporary directory, which is removed together with the fixture.
    QString CalFile(const QString &Name = QStringLiteral("a.cal")) const { return Dir.filePath(Name); }

    // CalHooks and CalLcd are declared before Cal, so both exist before Cal is built with
    // references to them. Session belongs to the SessionFixture base and is built earlier still.
    RecordingCalHooks CalHooks;
    RecordingLcd CalLcd;
    Calibrator Cal{Session, CalHooks};
    QTemporaryDir Dir;
};

// --- progress wait

struct ProgressCase
{
    const char *Name;
    // Each status becomes the second field of one scripted LDN? reply, in order.
    QList<int> Statuses;
    // The number of LDN? queries expected before the wait ends.
    int Queries;
    // The messages expected; the list is empty when the wait ends normally.
    QStringList Errors;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const ProgressCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

class PollCase : public CalibrationTest, public ::testing::WithParamInterface<ProgressCase>
{
};

// The replies are "1234,<status>". In SpanRunsAfterSeven, the leading 0 and the 7 are followed by
// five zeros, so there are 6 queries. In ZeroAfterItsSteps, two zeros are followed by a 1, which
// restarts the count, and then five more zeros give all 9 queries. An error code such as 101 or
// 104 ends the wait at the reply that carries it.
TEST_P(PollCase, EndsAtFiveFinishedSinceRunningOrAtAnError)
{
    QByteArrayList replies;
    for (int s : GetParam().Statuses)
        replies << "1234," + QByteArray::number(s);
    Script("LDN?", replies);
    Cal.BeginCalibration();
    Cal.PollCalibration("LDN");
    Cal.EndCalibration();
    EXPECT_EQ(Sent("LDN?").size(), GetParam().Queries);
    EXPECT_EQ(Ui.Texts(), GetParam().Errors);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PollCase,
    ::testing::Values(
        ProgressCase{"ZeroAfterItsSteps", {1, 0, 0, 1, 0, 0, 0, 0, 0}, 9, {}},
        ProgressCase{"SpanRunsAfterSeven", {0, 7, 0, 0, 0, 0}, 6, {}},
        ProgressCase{"SpanTooHigh", {1, 1, 104}, 3,
                     {"Calibration Error: 104: Span Too High (> 3.2 mV/V) Or Too Low (< -3.2 mV/V)"}},
        ProgressCase{"ZeroTooHigh", {0, 101}, 2,
                     {"Calibration Error: 101: Zero Too High (> 3 mV/V) Or Too Low (< -3 mV/V)"}},
        ProgressCase{"InternalError", {106}, 1, {"Calibration Error: 106: Internal Error"}},
        ProgressCase{"NegativeStatusIsRunning", {-3, 0, 0, 0, 0, 0}, 6, {}},
        ProgressCase{"UnknownError", {250}, 1, {"Calibration Error: 250: Unknown Error"}}),
    CaseName());

TEST_F(CalibrationTest, UnansweredProgressQueryOnlyEndsTheWait)
{
    // The empty second reply counts as no answer. The wait stops after two queries with a single
    // "not responding" message and does not go on polling.
    Script("LDN?", {"0,1", ""});
    Cal.BeginCalibration();
    Cal.PollCalibration("LDN");
    Cal.EndCalibration();
    EXPECT_EQ(Sent("LDN?").size(), 2);
    EXPECT_EQ(Ui.Texts(), QStringList{"Instrument Not Responding"});
}

// --- zero and span

TEST_F(CalibrationTest, ZeroLocksPollsSavesAndReadsSettings)
{
    // Six LDN? replies: one running status and then five finished ones. These match the six polls
    // expected before the save command TDD1, which follows the yes given to the save question.
    Script("LDN?", {"5,1", "5,0", "5,0", "5,0", "5,0", "5,0"});
    Answer({true, true});
    EXPECT_TRUE(Cal.Zero());
    const QByteArrayList sent = SinceMark();
    ASSERT_GE(sent.size(), 8);
    EXPECT_EQ(sent.mid(0, 8), (QByteArrayList{"LDN", "LDN?", "LDN?", "LDN?", "LDN?", "LDN?",
                                              "LDN?", "TDD1"}));
    // The window is locked for the operation and unlocked once afterwards.
    EXPECT_EQ(CalHooks.Locks, (QList<bool>{true, false}));
    EXPECT_EQ(CalHooks.Progress, (QList<int>{1, 0, 0, 0, 0, 0}));
    // The channel was busy at every progress callback and is no longer busy once Zero returns.
    EXPECT_TRUE(CalHooks.CalBusyInProgress);
    EXPECT_FALSE(Session.Channel().CalBusy());
    EXPECT_EQ(CalLcd.Texts.value(0), QByteArray("22002200220022002200220000000000"));
    EXPECT_EQ(Questions(), (QStringList{Calibrator::ZeroQuestion, Calibrator::SaveQuestion}));
    // A saved calibration is followed by one settings read, seen as one run of the hooks.
    EXPECT_EQ(Hooks.Runs.size(), 1); // the settings read
}

TEST_F(CalibrationTest, NoToTheSaveQuestionSendsNothingAndKeepsSent)
{
    // Yes to the zero question and no to the save question: the zero still runs, so Zero reports
    // true, but no TDD1 is sent.
    Answer({true, false});
    EXPECT_TRUE(Cal.Zero());
    EXPECT_TRUE(Sent("TDD1").isEmpty());
    EXPECT_TRUE(Session.SettingsSent());
}

TEST_F(CalibrationTest, ErrorCodeGoesOnToTheSaveQuestion)
{
    // A running status followed by error 104. The error is shown, but the flow still reaches the
    // save question, which is answered no.
    Script("LWN?", {"0,1", "0,104"});
    Answer({true, false});
    const QString units = Calibrator::UnitsName(Session.Settings().Units);
    // 1250 counts at 2 decimals are sent unchanged as "CWT1250" and shown as "12.50" plus the unit
    // name in the span question.
    EXPECT_TRUE(Cal.Span(1250, 2));
    EXPECT_EQ(Sent("CWT1"), QByteArrayList{"CWT1250"});
    EXPECT_EQ(Ui.Texts().value(0),
              "Calibration Error: 104: Span Too High (> 3.2 mV/V) Or Too Low (< -3.2 mV/V)");
    EXPECT_EQ(Questions(), (QStringList{Calibrator::SpanQuestion("12.50 " + units),
                                        Calibrator::SaveQuestion}));
}

TEST_F(CalibrationTest, RefusedCwtStopsTheSpanWithoutReadingSettings)
{
    // The indicator answers "?" to the weight command. The generic "Invalid Setting" message comes
    // first, then the message for the failed step.
    Script("CWT1250", {"?"});
    Answer({true});
    EXPECT_FALSE(Cal.Span(1250, 2));
    // The passcode step around the protected "CWT": unlocked already, locked
    // again after the failure.
    EXPECT_EQ(SinceMark(), (QByteArrayList{"PCD?", "CWT1250", "PCD"}));
    EXPECT_EQ(Ui.Texts(), (QStringList{"Invalid Setting", "Setting calibration weight failed"}));
    EXPECT_EQ(CalHooks.Locks, (QList<bool>{true, false}));
    EXPECT_FALSE(Session.Channel().CalBusy());
    EXPECT_TRUE(Hooks.Runs.isEmpty());
}

TEST_F(CalibrationTest, NotConnectedSendsNothing)
{
    // Disconnects the fixture's session. Mark comes afterwards so the disconnect traffic is not
    // counted.
    Session.ToggleConnection({});
    Mark();
    EXPECT_FALSE(Cal.Zero());
    EXPECT_TRUE(SinceMark().isEmpty());
    EXPECT_EQ(Ui.Texts(), QStringList{"No instrument connected"});
    // The window is still locked and unlocked even though the operation stops before anything is
    // sent.
    EXPECT_EQ(CalHooks.Locks, (QList<bool>{true, false}));
}

// --- direct mV/V

struct DirectCase
{
    const char *Name;
    // Zero and Span are the typed mV/V texts, passed through the given locale.
    const char *Zero;
    const char *Span;
    // The commands expected after the LDN?/LWN? polls are filtered out.
    QByteArrayList Sent;
    // A case with no error text expects success and one settings read.
    const char *Error;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const DirectCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

class DirectChecks : public CalibrationTest, public ::testing::WithParamInterface<DirectCase>
{
};

TEST_P(DirectChecks, ChecksInOrderThenSendsBothValues)
{
    const DirectCase &c = GetParam();
    // Every question is answered yes, so only the value checks can stop the operation.
    Ui.DefaultAnswer = true;
    const bool ok = Cal.Direct(QString::fromLatin1(c.Zero), QString::fromLatin1(c.Span),
                               QLocale::c());
    QByteArrayList sent;
    for (const QByteArray &s : SinceMark())
        if (s != "LDN?" && s != "LWN?")
            sent << s;
    EXPECT_EQ(sent.mid(0, c.Sent.size()), c.Sent);
    if (*c.Error) {
        EXPECT_FALSE(ok);
        // Only the last message is compared, because a failing case may show earlier ones.
        EXPECT_EQ(Ui.Texts().value(Ui.Texts().size() - 1), QString::fromLatin1(c.Error));
        EXPECT_TRUE(Hooks.Runs.isEmpty());
    } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(Hooks.Runs.size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DirectChecks,
    ::testing::Values(
        DirectCase{"AtTheLimits", "3.2", "-3.2", {"LDN32000", "LWN-32000"}, ""},
        DirectCase{"RoundedHalfToEven", "-0.015", "2.00005", {"LDN-150", "LWN20000"}, ""}, // half to even
        DirectCase{"ZeroTooBig", "3.2001", "1", {}, "Zero mV/V value error. Calibration failed because direct zero value too big. Must be <= 3.2mV/V"},
        DirectCase{"ZeroTooSmall", "-3.2001", "1", {}, "Zero mV/V value error. Calibration failed because direct zero value too small. Must be >= -3.2mV/V"},
        DirectCase{"SpanTooBig", "0", "3.21", {}, "Span mV/V value error. Calibration failed because direct span value too big. Must be <= 3.2mV/V"},
        DirectCase{"SpanTooSmall", "0", "-4", {}, "Span mV/V value error. Calibration failed because direct span value too small. Must be >= -3.2mV/V"},
        DirectCase{"SpanEqualsZero", "0", "0", {}, "Calibration failed because span and zero mV/V values cannot be equal."},
        DirectCase{"ZeroNotANumber", "x", "1", {}, "Invalid mV/V zero value. Calibration failed."},
        DirectCase{"SpanEmpty", "1", "", {}, "Invalid mV/V span value. Calibration failed."},
        DirectCase{"BothTooBig", "9", "9", {}, "Zero mV/V value error. Calibration failed because direct zero value too big. Must be <= 3.2mV/V"}),
    CaseName());

TEST_F(CalibrationTest, DirectKeepsTheZeroWhenTheSpanTextIsBadAndReadsTheLocale)
{
    Ui.DefaultAnswer = true;
    // Under the German locale "1,5" reads as 1.5 mV/V, stored as 15000, even though the span text
    // "y" then fails the operation.
    EXPECT_FALSE(Cal.Direct("1,5", "y", QLocale(QLocale::German)));
    EXPECT_EQ(Session.Settings().DirectZero, 15000);
    // Clears any queued LDN? replies so the polls take the default answer. "0.0012" becomes 12
    // counts, and the indicator refuses the resulting "LDN12".
    Indicator.Script["LDN?"].clear();
    Script("LDN12", {"?"});
    EXPECT_FALSE(Cal.Direct("0.0012", "1", QLocale::c()));
    EXPECT_EQ(Ui.Texts().mid(Ui.Texts().size() - 2),
              (QStringList{"Invalid Setting", "Writing mV/V zero calibration value failed"}));
}

// --- linearisation

TEST_F(CalibrationTest, SetAndClearReadThePointBack)
{
    // The indicator's read-back of point 3: error 45, weight 16000.
    Indicator.Answers["LIC?3"] = "45,16000";
    Ui.Answers.enqueue(true);
    // Index 2 addresses point 3, so the command is "LIC3,10000". The read-back fills LinError[3]
    // and LinWeight[3], and the yes to the save question sends TDD1.
    EXPECT_TRUE(Cal.SetLinPoint(2, 10000));
    EXPECT_EQ(SinceMark(), (QByteArrayList{"LIC3,10000", "LIC?3", "TDD1"}));
    EXPECT_FALSE(Session.SettingsSent()); // saved in the indicator, no read follows
    EXPECT_EQ(Session.Settings().LinError[3], 45);
    EXPECT_EQ(Session.Settings().LinWeight[3], 16000);
    EXPECT_EQ(CalHooks.Refills, 1);
    EXPECT_TRUE(Hooks.Runs.isEmpty());

    Mark();
    Indicator.Answers["LIC?3"] = "0,0";
    // Clearing sends the point number without a value and reads the point back.
    EXPECT_TRUE(Cal.ClearLinPoint(2));
    EXPECT_EQ(SinceMark(), (QByteArrayList{"LIC3", "LIC?3"}));
    EXPECT_EQ(Session.Settings().LinError[3], 0);
}

TEST_F(CalibrationTest, LinearisationFailures)
{
    // Index -1 means no point is chosen. Both calls stop before sending and each shows the message
    // once.
    EXPECT_FALSE(Cal.SetLinPoint(-1, 5));
    EXPECT_FALSE(Cal.ClearLinPoint(-1));
    EXPECT_TRUE(SinceMark().isEmpty());
    EXPECT_EQ(Ui.Count("No linearisation point selected"), 2);

    // An out-of-range read-back is no answer: the wait runs into its time-out.
    Indicator.Answers["LIC?1"] = "151,0";
    EXPECT_FALSE(Cal.SetLinPoint(0, 5));
    EXPECT_EQ(Ui.Texts().mid(2), (QStringList{"Instrument Not Responding",
                                              "Reading back linearisation point failed"}));
    EXPECT_EQ(Session.Settings().LinError[1], 0);
}

TEST_F(CalibrationTest, LinearisationListLines)
{
    IndicatorSettings m;
    m.DecimalPoint = 2;
    m.LinError[1] = 45;
    // The weights here read as sixteenths of a count. They are shown with one digit more than
    // DecimalPoint, rounded half to even at that digit: 4 gives 0.25 counts, which shows as 0.002.
    m.LinWeight[1] = 16000; // 1000 counts: 10.000
    m.LinError[2] = -7;
    m.LinWeight[2] = 4;     // 2.5 tenths of a count, to even: 0.002
    m.LinError[3] = 3;
    m.LinWeight[3] = 12;    // 7.5 tenths, to even: 0.008
    // Ten lines, one per point, with the decimal separator passed in. A point with neither error
    // nor weight shows only its number, as in "4:".
    const QStringList lines = Calibrator::LinearisationLines(m, "kg", ',');
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], "1:   45%   10,000 kg");
    EXPECT_EQ(lines[1], "2:   -7%   0,002 kg");
    EXPECT_EQ(lines[2], "3:    3%   0,008 kg");
    EXPECT_EQ(lines[3], "4:");
    m.DecimalPoint = 5;
    // At five decimals the 1000 counts show with five places and no extra digit.
    EXPECT_EQ(Calibrator::LinearisationLines(m, "kg", '.')[0], "1:   45%   0.01000 kg");
}

// --- backup and restore

TEST_F(CalibrationTest, ChecksumOfTheExample)
{
    // Fixed values pin the checksum. The empty list gives 165, not 0.
    EXPECT_EQ(Calibrator::CalChecksum({"BCA0=abc"}), 789);
    EXPECT_EQ(Calibrator::CalChecksum({}), 165);
}

TEST_F(CalibrationTest, BackupThenRestoreAsksOnlyToSaveAndSendsFiveBlocks)
{
    // Other content of an existing file stays.
    IniDocument existing;
    // A foreign section and a stale checksum are written first to check that Backup keeps the
    // first and replaces the second.
    existing.WriteString("Notes", "Who", "bench 2");
    existing.WriteString("CalData", "Checksum", "1");
    ASSERT_TRUE(existing.SaveFile(CalFile()));
    Ui.Files.enqueue(CalFile());
    EXPECT_TRUE(Cal.Backup());
    // It says where it went.
    EXPECT_EQ(Ui.Texts(), QStringList{"Calibration backup written to " + CalFile()});
    IniDocument file;
    ASSERT_TRUE(file.LoadFile(CalFile()));
    EXPECT_EQ(file.ReadString("Notes", "Who"), "bench 2");
    EXPECT_EQ(file.Keys("Header"), (QByteArrayList{"ViewerProduct", "ViewerVersion", "IndicatorModel",
                                                   "IndicatorVersion", "IndicatorSerialNo"}));
    // The checksum key keeps its place at the front, followed by the blocks in number order.
    EXPECT_EQ(file.Keys("CalData"), (QByteArrayList{"Checksum", "BCA0", "BCA1", "BCA2", "BCA3", "BCA4"}));
    EXPECT_EQ(file.ReadString("CalData", "BCA2"), Block(2));

    Mark();
    Ui.Files.enqueue(CalFile());
    // Yes to the restore question and yes to the save question. No checksum or serial question
    // arises for an untouched backup of the same indicator.
    Answer({true, true});
    EXPECT_TRUE(Cal.Restore());
    EXPECT_EQ(Questions(), (QStringList{Calibrator::RestoreQuestion(CalFile(), Session.Settings().SerialNumber),
                                        Calibrator::SaveQuestion}));
    const QByteArrayList sent = SinceMark();
    ASSERT_GE(sent.size(), 6);
    // Each block is sent as "BCA" followed by the block text, in number order, before the save.
    EXPECT_EQ(sent.mid(0, 6), (QByteArrayList{"BCA" + Block(0), "BCA" + Block(1), "BCA" + Block(2),
                                              "BCA" + Block(3), "BCA" + Block(4), "TDD1"}));
    EXPECT_EQ(Hooks.Runs.size(), 1); // the settings read after the restore
}

TEST_F(CalibrationTest, RefusedBlockIsLeftOutAndNeverSentEmpty)
{
    // Block 3 is refused, so the backup still succeeds but lacks it and names it in its closing
    // message.
    Indicator.Answers["BCA?3"] = "?";
    Ui.Files.enqueue(CalFile());
    EXPECT_TRUE(Cal.Backup());
    EXPECT_EQ(Ui.Texts(), (QStringList{"Invalid Setting",
                                       "Reading calibration information from indicator failed",
                                       "Calibration backup written to " + CalFile() +
                                           " without block 3, which could not be read."}));
    IniDocument file;
    ASSERT_TRUE(file.LoadFile(CalFile()));
    EXPECT_FALSE(file.HasKey("CalData", "BCA3"));
    // The stored checksum is compared with the checksum of the four remaining "BCAn=" lines.
    EXPECT_EQ(file.ReadInteger("CalData", "CheckSum", 0),
              Calibrator::CalChecksum({"BCA0=" + Block(0), "BCA1=" + Block(1),
                                         "BCA2=" + Block(2), "BCA4=" + Block(4)}));

    // No to the missing block: nothing is sent.
    Mark();
    Ui.Clear();
    Ui.Files.enqueue(CalFile());
    // Yes to the checksum question and no to the missing-block question: the restore ends before
    // any block is sent.
    Answer({true, false});
    EXPECT_FALSE(Cal.Restore());
    EXPECT_EQ(Questions(), (QStringList{"Stored checksum is incorrect. Continue?",
                                        "The file holds no calibration block 3. Continue?"}));
    EXPECT_TRUE(SinceMark().isEmpty());

    // Yes: the four blocks go, never "BCA;".
    Ui.Files.enqueue(CalFile());
    // Answers: checksum yes, missing block yes, restore yes, save no. Only the four stored blocks
    // go, and no empty write is sent for block 3.
    Answer({true, true, true, false});
    EXPECT_TRUE(Cal.Restore());
    EXPECT_EQ(Sent("BCA"), (QByteArrayList{"BCA" + Block(0), "BCA" + Block(1), "BCA" + Block(2),
                                           "BCA" + Block(4)}));
}

TEST_F(CalibrationTest, EditedFileAndOtherIndicatorAreQuestionedInOrder)
{
    Ui.Files.enqueue(CalFile());
    ASSERT_TRUE(Cal.Backup());
    IniDocument file;
    ASSERT_TRUE(file.LoadFile(CalFile()));
    QByteArray b1 = file.ReadString("CalData", "BCA1");
    // Changing one character inside block 1 breaks the stored checksum while leaving the block
    // number intact.
    b1[1] = 'C';
    file.WriteString("CalData", "BCA1", b1);
    ASSERT_TRUE(file.SaveFile(CalFile()));
    Session.Settings().SerialNumber = "99999999";

    Mark();
    Ui.Files.enqueue(CalFile());
    // Answers: checksum yes, serial yes, restore yes, save no. The questions come in that order,
    // and the edited block is sent as edited.
    Answer({true, true, true, false});
    EXPECT_TRUE(Cal.Restore());
    EXPECT_EQ(Questions(), (QStringList{"Stored checksum is incorrect. Continue?",
                                        "Z810 serial number is different. Continue?",
                                        Calibrator::RestoreQuestion(CalFile(), "99999999"),
                                        Calibrator::SaveQuestion}));
    EXPECT_EQ(Sent("BCA").value(1), "BCA" + b1);

    // No to the serial number question ends the restore before anything goes.
    Mark();
    Ui.Clear();
    Ui.Files.enqueue(CalFile());
    // Yes to the checksum question and no to the serial question: nothing is sent.
    Answer({true, false});
    EXPECT_FALSE(Cal.Restore());
    EXPECT_TRUE(SinceMark().isEmpty());
}

TEST_F(CalibrationTest, UnreadableOrDamagedFile)
{
    // A file that cannot be read gives one message that names the file and still unlocks the
    // window.
    Ui.Files.enqueue(CalFile("missing.cal"));
    EXPECT_FALSE(Cal.Restore());
    ASSERT_EQ(Ui.Texts().size(), 1);
    EXPECT_TRUE(Ui.Texts()[0].contains("missing.cal"));
    EXPECT_EQ(CalHooks.Locks.last(), false);

    // Not a calibration file at all: every block is missing, nothing goes.
    QFile junk(CalFile("junk.cal"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Binary bytes, a broken section header and a key with no number: none of the five blocks can
    // be found.
    junk.write("\x01\x02garbage\n[CalData\nBCA=\n");
    junk.close();
    Ui.Clear();
    Ui.Files.enqueue(CalFile("junk.cal"));
    Ui.DefaultAnswer = true;
    // The first question is answered yes and the second no. DefaultAnswer only applies once the
    // queue runs out.
    Answer({true, false});
    EXPECT_FALSE(Cal.Restore());
    EXPECT_EQ(Questions().value(1), "The file holds no calibration blocks 0, 1, 2, 3, 4. Continue?");
    EXPECT_TRUE(SinceMark().isEmpty());

    // Answered Yes throughout: no block goes, so neither does the save.
    Mark();
    Ui.Clear();
    // With the queue empty, DefaultAnswer says yes to everything. No block can be sent, so the
    // save is skipped and the message says that nothing was restored.
    Ui.Files.enqueue(CalFile("junk.cal"));
    EXPECT_FALSE(Cal.Restore());
    EXPECT_TRUE(SinceMark().isEmpty());
    EXPECT_TRUE(Ui.Texts().join('\n').contains("Nothing was restored")) << Ui.Texts().join('\n').toStdString();
}

TEST_F(CalibrationTest, BlockThatWouldSendMoreThanItselfIsNeverSent)
{
    // A terminator inside a block would make the rest a command of its own.
    Ui.Files.enqueue(CalFile());
    ASSERT_TRUE(Cal.Backup());
    IniDocument file;
    ASSERT_TRUE(file.LoadFile(CalFile()));
    // An embedded command after a ';' and a control character both make a block damaged.
    file.WriteString("CalData", "BCA1", Block(1) + ";TDD1");
    file.WriteString("CalData", "BCA3", Block(3) + "\x01");
    ASSERT_TRUE(file.SaveFile(CalFile()));

    Mark();
    Ui.Clear();
    Ui.Files.enqueue(CalFile());
    // Answers: checksum yes, damaged blocks yes, restore yes, save no. Only blocks 0, 2 and 4 are
    // sent.
    Answer({true, true, true, false});
    EXPECT_TRUE(Cal.Restore());
    EXPECT_EQ(Questions(), (QStringList{"Stored checksum is incorrect. Continue?",
                                        "Calibration blocks 1, 3 of the file are damaged. Continue?",
                                        Calibrator::RestoreQuestion(CalFile(), Session.Settings().SerialNumber),
                                        Calibrator::SaveQuestion}));
    EXPECT_EQ(SinceMark().mid(0, 3), (QByteArrayList{"BCA" + Block(0), "BCA" + Block(2), "BCA" + Block(4)}));
    EXPECT_FALSE(SinceMark().contains("TDD1")) << "the save was declined";
}

// --- block numbers

// A backup whose block replies begin with another block's number: asked once
// more, then the block counts as not read.
struct WrongBlockCase
{
    const char *Name;
    // The number of times block 0's text answers "BCA?1" before the default answer with block 1 is
    // given.
    int Wrong; // replies to "BCA?1" with block 0 before the right one
    // The number of "BCA?1" queries expected: at most two, because the backup asks again only
    // once.
    int Queries;
    // Whether block 1 ends up in the written file.
    bool InFile;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const WrongBlockCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

class BackupBlockNumbers : public CalibrationTest, public ::testing::WithParamInterface<WrongBlockCase>
{
};

TEST_P(BackupBlockNumbers, AskAgainOnceThenFail)
{
    const WrongBlockCase &c = GetParam();
    QByteArrayList replies;
    for (int i = 0; i < c.Wrong; ++i)
        replies << Block(0);
    Script("BCA?1", replies);
    Ui.Files.enqueue(CalFile());
    // A block that cannot be read does not fail the backup; it is left out, and BlocksRead counts
    // only the blocks kept.
    EXPECT_TRUE(Cal.Backup());
    EXPECT_EQ(Sent("BCA?1").size(), c.Queries);
    IniDocument file;
    ASSERT_TRUE(file.LoadFile(CalFile()));
    EXPECT_EQ(file.ReadString("CalData", "BCA0"), Block(0));
    EXPECT_EQ(file.HasKey("CalData", "BCA1"), c.InFile);
    if (c.InFile) {
        EXPECT_EQ(file.ReadString("CalData", "BCA1"), Block(1));
        EXPECT_EQ(Cal.BlocksRead(), 5);
    } else {
        EXPECT_EQ(Cal.BlocksRead(), 4);
        EXPECT_EQ(Ui.Texts().value(0),
                  "Reading calibration information from indicator failed: asked twice for "
                  "calibration block 1, the indicator answered with another block both times.");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BackupBlockNumbers,
                         ::testing::Values(WrongBlockCase{"Right", 0, 1, true},
                                           WrongBlockCase{"LateOnce", 1, 2, true},
                                           WrongBlockCase{"WrongTwice", 2, 2, false}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(CalibrationTest, RestoreRefusesAFileWithABlockUnderAnotherKey)
{
    Ui.Files.enqueue(CalFile());
    ASSERT_TRUE(Cal.Backup());
    // Two damaged files: BCA1 holding block 0's text, and BCA4 with a leading "x" so that it
    // starts with no block number at all.
    for (const auto &[key, value, begins] :
         {std::tuple{"BCA1", Block(0), QString("begins with block number 0")},
          std::tuple{"BCA4", QByteArray("x") + Block(4), QString("does not begin with a block number")}}) {
        SCOPED_TRACE(key);
        IniDocument file;
        ASSERT_TRUE(file.LoadFile(CalFile()));
        file.WriteString("CalData", key, value);
        // A checksum that matches: only the numbers give it away.
        QByteArrayList lines;
        // The checksum is recomputed over all five "BCAn=value" lines so that no checksum question
        // arises. The restore must stop on the block numbers alone, with no questions and nothing
        // sent.
        for (int n = 0; n < 5; ++n)
            lines << "BCA" + QByteArray::number(n) + "=" +
                         file.ReadString("CalData", "BCA" + QByteArray::number(n));
        file.WriteInteger("CalData", "Checksum", Calibrator::CalChecksum(lines));
        const QString name = CalFile(QStringLiteral("wrong.cal"));
        ASSERT_TRUE(file.SaveFile(name));
        Mark();
        Ui.Clear();
        Ui.Files.enqueue(name);
        Ui.DefaultAnswer = true;
        EXPECT_FALSE(Cal.Restore());
        EXPECT_TRUE(SinceMark().isEmpty());
        EXPECT_TRUE(Questions().isEmpty());
        // The block number is the digit after "BCA" in the key.
        const int n = key[3] - '0';
        EXPECT_EQ(Ui.Texts(), QStringList{QStringLiteral("Calibration block %1 of the file (key BCA%1) %2: "
                                                         "the file does not hold the indicator's blocks "
                                                         "under their own keys. Nothing was sent.")
                                              .arg(n)
                                              .arg(begins)});
    }
}

// --- a restore the indicator stops

struct StopCase
{
    const char *Name;
    // The block whose write the indicator stops.
    int Block;
    // Scripted as the reply to that block's write command.
    QByteArray Reply; // "?" refused, "" unanswered
    // The final message expected for the stop.
    QString State;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const StopCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

class RestoreStops : public CalibrationTest, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(RestoreStops, NoSaveAndTheBlockNamed)
{
    const StopCase &c = GetParam();
    Ui.Files.enqueue(CalFile());
    ASSERT_TRUE(Cal.Backup());
    // The script matches the exact write command of the stopping block. Every other block write
    // gets the default answer.
    Script("BCA" + Block(c.Block), {c.Reply});
    Mark();
    Ui.Clear();
    Ui.Files.enqueue(CalFile());
    Ui.DefaultAnswer = true;
    EXPECT_FALSE(Cal.Restore());
    // All blocks up to and including the stopping block are sent, because the stop is only known
    // from that block's reply.
    QByteArrayList expected;
    for (int n = 0; n <= c.Block; ++n)
        expected << "BCA" + Block(n);
    // Nothing after the stopping block: no other block, no save.
    EXPECT_EQ(Sent("BCA"), expected);
    EXPECT_TRUE(Sent("TDD").isEmpty());
    EXPECT_FALSE(Questions().contains(Calibrator::SaveQuestion));
    EXPECT_EQ(Ui.Texts().last(), c.State);
    // What the indicator now holds is read when it took a block.
    EXPECT_EQ(Hooks.Runs.size(), c.Block > 0 ? 1 : 0);
    EXPECT_EQ(CalHooks.Locks.last(), false);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RestoreStops,
    ::testing::Values(
        StopCase{"FirstRefused", 0, "?",
                 "The indicator refused calibration block 0. The restore stopped and nothing was "
                 "saved (no \"TDD1\"). It took no block before it: its calibration is as it was before."},
        StopCase{"LastRefused", 4, "?",
                 "The indicator refused calibration block 4. The restore stopped and nothing was "
                 "saved (no \"TDD1\"). It took blocks 0, 1, 2 and 3 before it, so its working "
                 "calibration now mixes the file's blocks with its own; restore a complete backup "
                 "before weighing."},
        StopCase{"SecondUnanswered", 1, "",
                 "The indicator did not answer calibration block 1. The restore stopped and nothing "
                 "was saved (no \"TDD1\"). It took block 0 before it, so its working calibration "
                 "now mixes the file's blocks with its own (whether it took block 1 is unknown); "
                 "restore a complete backup before weighing."}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// --- weights in display units

TEST(CalibrationWeights, TypedWeightMeansDisplayUnits)
{
    // Text typed in display units, the number of decimals, and the counts expected. "100" at 2
    // decimals is 10000, "1.2345" at 2 is 123, and "0.05" at 0 is 0. Surrounding spaces are
    // ignored and a comma works as the decimal separator.
    const struct
    {
        const char *Text;
        int Decimals;
        int Counts;
    } cases[] = {
        {"100", 0, 100},       {"100", 2, 10000},   {"100", 3, 100000}, {"100.00", 2, 10000},
        {"12.5", 2, 1250},     {"12,50", 2, 1250},  {"1.2345", 2, 123}, {"-5", 1, -50},
        {" 150 ", 2, 15000},   {"0.05", 0, 0},      {"150.00", 0, 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " at " + std::to_string(c.Decimals));
        EXPECT_EQ(Calibrator::WeightCounts(c.Text, c.Decimals), c.Counts);
    }
    // The reverse conversion: counts shown with the given decimals and unit, using '.' unless
    // another separator is passed.
    EXPECT_EQ(Calibrator::WeightText(15000, 2, "kg"), "150.00 kg");
    EXPECT_EQ(Calibrator::WeightText(100, 0, "lb", ','), "100 lb");
    EXPECT_EQ(Calibrator::WeightText(1250, 3, "t", ','), "1,250 t");
}

// --- the passcode around a protected step

struct PasscodeCase
{
    const char *Name;
    // "1" means locked and a passcode is needed; "0" means unlocked.
    QByteArray Locked;                     // reply to "PCD?"
    std::optional<QByteArray> Passcode;    // typed; nothing: cancelled
    QByteArray PasscodeReply;
    QByteArray LwnReply;
    QByteArrayList Sent;
    bool Ok;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const PasscodeCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

class SpanPasscode : public CalibrationTest, public ::testing::WithParamInterface<PasscodeCase>
{
};

TEST_P(SpanPasscode, AsksAsWriteSettingsDoesAndLocksAgain)
{
    const PasscodeCase &c = GetParam();
    // A typed passcode is queued for the prompt and given its own scripted reply. With no passcode
    // queued, the prompt is cancelled.
    Indicator.Answers["PCD?"] = c.Locked;
    if (c.Passcode) {
        Ui.Passcodes.enqueue(*c.Passcode);
        Script("PCD" + *c.Passcode, {c.PasscodeReply});
    }
    // The reply to the span command itself; "?" refuses it. The LWN? polls report finished so the
    // wait ends.
    Script("LWN", {c.LwnReply});
    Script("LWN?", {"0,0", "0,0", "0,0", "0,0", "0,0"});
    // Yes to the span question and no to the save question, so a success ends with the lock
    // command "PCD" rather than TDD1.
    Answer({true, false});
    EXPECT_EQ(Cal.Span(15000, 2), c.Ok);
    QByteArrayList sent;
    for (const QByteArray &s : SinceMark())
        if (s != "LWN?")
            sent << s;
    EXPECT_EQ(sent.mid(0, c.Sent.size()), c.Sent);
    // Nothing but the settings read after success.
    EXPECT_EQ(Hooks.Runs.size(), c.Ok ? 1 : 0);
    // A failure sends nothing beyond the expected list. In WrongPasscode that means no weight
    // command and no "PCD" lock command.
    if (!c.Ok) {
        EXPECT_EQ(sent.size(), c.Sent.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpanPasscode,
    ::testing::Values(
        PasscodeCase{"Unlocked", "0", std::nullopt, "", "0", {"PCD?", "CWT15000", "LWN", "PCD"}, true},
        PasscodeCase{"LockedThenTaken", "1", "1234", "0", "0",
                     {"PCD?", "PCD1234", "CWT15000", "LWN", "PCD"}, true},
        PasscodeCase{"SpanRefusedStillLocks", "1", "1234", "0", "?",
                     {"PCD?", "PCD1234", "CWT15000", "LWN", "PCD"}, false},
        PasscodeCase{"Cancelled", "1", std::nullopt, "", "0", {"PCD?"}, false},
        PasscodeCase{"WrongPasscode", "1", "99", "?", "0", {"PCD?", "PCD99"}, false}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(CalibrationTest, RefusedPasscodeSaysSo)
{
    Indicator.Answers["PCD?"] = "1";
    Ui.Passcodes.enqueue(QByteArray("99"));
    Script("PCD99", {"?"});
    Answer({true});
    EXPECT_FALSE(Cal.Span(15000, 2));
    // The generic "Invalid Setting" message is followed by the session's own message for a refused
    // passcode.
    EXPECT_EQ(Ui.Texts(), (QStringList{"Invalid Setting", ViewerSession::PasscodeRefusedText}));
}

// --- questions before a calibration

TEST_F(CalibrationTest, NoToTheQuestionBeforeACalibrationSendsNothing)
{
    // Unit 2 must give "kg", because Span's question has to equal the "150.00 kg" text.
    Session.Settings().Units = 2;
    const auto ops = std::vector<std::pair<QString, std::function<bool()>>>{
        {Calibrator::ZeroQuestion, [this] { return Cal.Zero(); }},
        {Calibrator::SpanQuestion("150.00 kg"), [this] { return Cal.Span(15000, 2); }},
        {Calibrator::DirectQuestion(125, 20000, QLocale::c()),
         [this] { return Cal.Direct("0.0125", "2", QLocale::c()); }},
    };
    for (const auto &[question, run] : ops) {
        SCOPED_TRACE(question.toStdString());
        Mark();
        Ui.Clear();
        // No to the first question: each operation must return false with that one question, no
        // command sent, no message and no settings read.
        Answer({false});
        EXPECT_FALSE(run());
        EXPECT_EQ(Questions(), QStringList{question});
        EXPECT_TRUE(SinceMark().isEmpty());
        EXPECT_TRUE(Ui.Texts().isEmpty());
        EXPECT_TRUE(Hooks.Runs.isEmpty());
    }
    EXPECT_EQ(Calibrator::SpanQuestion("150.00 kg"), "Place 150.00 kg on the scale, then press OK.");
}

// --- a link lost during a calibration

TEST_F(CalibrationTest, LostLinkMakesTheOutcomeUnknownAndReadsTheCalibrationBack)
{
    const QByteArray idn = "\"SCALE1\",81000417,1.5.3,Z810-A,0";
    // The serial number in the IDN reply must match what the session reads after it reconnects.
    Indicator.Answers["IDN?"] = idn;
    Session.ToggleConnection({});
    Connect();
    ASSERT_EQ(Session.Settings().SerialNumber, "81000417");
    // Everything is answered as usual until the span calibration starts,
    // which the link does not survive.
    FakeLink *lost = Link;
    const auto answer = lost->OnSend;
    // Every other send goes to the original handler. Only the span command, whose bytes carry the
    // "LWN;" terminator (which "LWN?;" polls do not), drops the link, and the drop is queued to
    // run after the send returns. The span command therefore goes out but is never answered.
    lost->OnSend = [answer, lost](const QByteArray &Bytes) {
        if (Bytes.contains("LWN;"))
            QTimer::singleShot(0, lost, [lost] { lost->Drop(); });
        else
            answer(Bytes);
    };
    Ui.Clear();
    Answer({true});
    EXPECT_FALSE(Cal.Span(15000, 2));
    // The message says the outcome of the span calibration is unknown, and the calibrator keeps a
    // read-back pending for the next connection.
    EXPECT_TRUE(Ui.Texts().contains(Calibrator::LinkLostText("span calibration", true)))
        << Ui.Texts().join(" | ").toStdString();
    EXPECT_TRUE(Cal.ReadBackPending());
    EXPECT_EQ(CalHooks.Locks.last(), false);

    // The same indicator again: the calibration is read into both models.
    Indicator.Answers["LWN?"] = "21234,0";
    Indicator.Answers["CWT?"] = "15000";
    Mark();
    Ui.Clear();
    Connect();
    // Pumps the event loop for at most about a second while the read-back is still pending.
    for (int i = 0; i < 200 && Cal.ReadBackPending(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(Cal.ReadBackPending());
    // The read-back queries LWN? and LIC?10 once each and updates both the working settings and
    // the instrument settings.
    EXPECT_TRUE(Sent("LWN?").size() == 1 && Sent("LIC?10").size() == 1);
    EXPECT_EQ(Session.Settings().DirectSpan, 21234);
    EXPECT_EQ(Session.InstrumentSettings().DirectSpan, 21234);
    EXPECT_EQ(Session.InstrumentSettings().CalWeight, 15000);
    EXPECT_TRUE(Ui.Texts().last().startsWith("The indicator answers again: its calibration was read back"))
        << Ui.Texts().join(" | ").toStdString();
}

} // namespace
