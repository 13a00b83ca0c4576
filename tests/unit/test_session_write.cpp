// Viewer session: reading all settings, and writing the changed ones with the
// pre-read, the passcode exchange, the baseline update and the save.
#include "ChannelTestAccess.h"
#include "SessionRig.h"
#include "common/CaseName.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Each test gets a fresh fixture; the members Session, Indicator, Link, Ui, Hooks and Lcd used
// below come from SessionFixture, and this class adds only a filtered view of what was sent.
class TransferSessionTest : public ::testing::Test, public SessionFixture
{
protected:
    // Commands that reached the indicator since Mark(), without front-panel polls.
    QByteArrayList Sent() const
    {
        // Front-panel polls ("FPL?") go out whenever polling runs, so they are dropped to keep the
        // expected command lists exact however long a step takes; every other command is kept in
        // the order it arrived.
        QByteArrayList out;
        for (const QByteArray &c : SinceMark())
            if (c != "FPL?")
                out << c;
        return out;
    }
};

// ------------------------------------------------------------ read

TEST_F(TransferSessionTest, ReadNeedsALink)
{
    // With no Connect() the read fails at once: one message, and no transfer run is recorded, so
    // nothing reached the dialog.
    EXPECT_FALSE(Session.ReadSettings());
    EXPECT_EQ(Ui.Texts(), QStringList{"Instrument Not Connected"});
    EXPECT_TRUE(Hooks.Runs.isEmpty());
}

TEST_F(TransferSessionTest, ReadFillsBothModelsAndShowsThePages)
{
    Connect();
    // Canned answers for a few queries; the loop below checks that each lands in both models, e.g.
    // the first comma field of the IDN? reply becomes UnitId "UNIT7" and LBT?2's reply fills
    // KeyMode[2].
    Indicator.Answers["IDN?"] = "UNIT7,SN9,1.5.0,X,0";
    Indicator.Answers["ENU?"] = "3";
    Indicator.Answers["ADR?"] = "5";
    Indicator.Answers["LBT?2"] = "2";
    // Cleared so that the check after the read proves the read itself marks the settings as sent.
    Session.SetSettingsSent(false);
    // A non-idle mode before the read lets the test see that the read runs in cmReading and then
    // restores cmCalibration and restarts polling.
    Session.Channel().SetMode(cmCalibration);
    Mark();
    // The index into Received and the tick count are taken before the read, so the first query can
    // be found after any earlier traffic and its delay measured from here.
    const qsizetype first = Indicator.Received.size();
    const qint64 start = Session.Channel().TickCount();

    ASSERT_TRUE(Session.ReadSettings());

    QByteArrayList queries, heads;
    // The expected list is built from default settings with the flag true; the run's command list
    // and the filtered traffic must both equal it exactly, in order.
    IndicatorSettings().BuildQueryList(true, queries, heads);
    ASSERT_EQ(Hooks.Runs.size(), 1);
    const RecordingHooks::Run &run = Hooks.Runs[0];
    EXPECT_EQ(run.Caption, QStringLiteral("Read Settings from Instrument"));
    EXPECT_EQ(run.Mode, cmReading);
    EXPECT_TRUE(run.TransferBusy);
    EXPECT_EQ(run.Commands, queries);
    EXPECT_EQ(Sent(), queries);
    // (A front-panel poll may have gone out during the pause.)
    const qsizetype firstQuery = Indicator.Received.indexOf(queries.first(), first);
    ASSERT_GE(firstQuery, 0);
    // ReceivedAt and TickCount are compared on one scale; the first query must come at least 60
    // ticks after the read began.
    EXPECT_GE(Indicator.ReceivedAt[firstQuery] - start, 60) << "one time-out's pause first";

    const IndicatorSettings &working = Session.Settings();
    // A read fills the working settings and the instrument baseline alike, so afterwards nothing
    // shows as changed.
    for (const IndicatorSettings *m : {&working, &Session.InstrumentSettings()}) {
        EXPECT_EQ(m->Units, 3);
        EXPECT_EQ(m->Address, 5);
        EXPECT_EQ(m->UnitId, QByteArray("UNIT7"));
        EXPECT_EQ(m->KeyMode[2], 2);
    }
    EXPECT_TRUE(Session.SettingsSent());
    EXPECT_TRUE(Session.SettingsPagesVisible());
    EXPECT_TRUE(Hooks.PagesShown);
    EXPECT_FALSE(Hooks.LogShown);
    EXPECT_EQ(Hooks.ChartConfigured, 1);
    EXPECT_EQ(Hooks.SettingsToControlsCalls, 1);
    EXPECT_TRUE(Hooks.StatusSent);
    // Position equal to Maximum equal to the query count means every query completed.
    EXPECT_EQ(Session.Transfer().Position(), int(queries.size()));
    EXPECT_EQ(Session.Transfer().Maximum(), int(queries.size()));
    EXPECT_FALSE(Session.Transfer().Animating());
    EXPECT_EQ(Lcd.Texts.first(), QByteArray("0000")) << "the display is blanked dark";
    EXPECT_EQ(Session.Channel().CommsMode(), cmCalibration);
    EXPECT_FALSE(Session.Channel().TransferBusy());
    EXPECT_TRUE(Session.Channel().PollRunning()) << "polling resumes";
    // Undoes the calibration mode set above, leaving the channel idle for teardown.
    Session.Channel().SetMode(cmIdle);
}

TEST_F(TransferSessionTest, ReadGivenUpChangesNoSetting)
{
    Connect();
    Indicator.Answers["ENU?"] = "3";
    // Four "?" replies to LIC?4: each refusal is met with a resend, and after the fourth the read
    // gives up without sending anything further.
    Indicator.Script["LIC?4"] = QQueue<QByteArray>{QByteArrayList{"?", "?", "?", "?"}};
    // A working value that differs from the baseline, snapshotted with the baseline so the checks
    // below can show that a failed read leaves both untouched.
    Session.Settings().Address = 4;
    const IndicatorSettings settings = Session.Settings();
    const IndicatorSettings baseline = Session.InstrumentSettings();
    Session.SetSettingsSent(false);
    Mark();

    EXPECT_FALSE(Session.ReadSettings());

    EXPECT_EQ(Ui.Texts(), QStringList{"Instrument Not Responding"});
    EXPECT_EQ(Sent().count("LIC?4"), 4);
    EXPECT_EQ(Sent().last(), QByteArray("LIC?4")) << "nothing after the fourth sending";
    EXPECT_TRUE(Session.Settings() == settings);
    EXPECT_TRUE(Session.InstrumentSettings() == baseline);
    EXPECT_FALSE(Session.SettingsSent());
    EXPECT_FALSE(Session.SettingsPagesVisible());
    EXPECT_EQ(Hooks.SettingsToControlsCalls, 1) << "the controls are refilled however it ends";
    EXPECT_FALSE(Session.Transfer().Animating());
    EXPECT_FALSE(Session.Channel().TransferBusy());
    EXPECT_EQ(Session.Channel().CommsMode(), cmIdle);
}

TEST_F(TransferSessionTest, ReadCancelledChangesNoSetting)
{
    Connect();
    Indicator.Answers["ENU?"] = "3";
    // Cancelling from the step hook at step 40 ends the read; it returns false, shows no message,
    // and Units keeps the fixture's 2 though ENU? is set to answer 3.
    Hooks.OnStep = [](SettingsTransfer &T, int Step) {
        if (Step == 40)
            T.Cancel();
    };
    EXPECT_FALSE(Session.ReadSettings());
    EXPECT_EQ(Session.Settings().Units, 2);
    EXPECT_TRUE(Ui.Texts().isEmpty());
    EXPECT_FALSE(Session.SettingsPagesVisible());
}

TEST_F(TransferSessionTest, ReadTakesNeitherALateNorAGarbledReply)
{
    // The identification's "ENU?" goes unanswered; its answer comes late,
    // during the read, before the answer to "IDN?". A garbled line comes
    // before the answer to "ADR?". Neither shifts a value.
    Indicator.Script["ENU?"] = QQueue<QByteArray>{QByteArrayList{""}};
    Connect();
    Indicator.Answers["IDN?"] = "UNIT7,SN9,1.5.0,X,0";
    Indicator.Answers["ADR?"] = "5";
    Indicator.Answers["AOC?"] = "1,2,100,200,1,1,1";
    // Keeps the fake indicator's existing send handler so the wrapper below can add a line and
    // then answer as before.
    const auto answer = Link->OnSend;
    QSet<QByteArray> extra;
    Link->OnSend = [this, answer, &extra](const QByteArray &Bytes) {
        // Commands reach the link with their ";" terminator, unlike the entries Sent() shows.
        // Before IDN? the wrapper injects "3", the owed ENU? answer, which would otherwise pass
        // for UnitId; before ADR? it injects a garbled line that would otherwise pass for the
        // address.
        const QByteArray before = Bytes == "IDN?;" ? "3" : Bytes == "ADR?;" ? "\x7f\x01#x" : "";
        // Each injection happens once, on the first sending of that command, so a resend gets only
        // its own answer.
        if (!before.isEmpty() && !extra.contains(Bytes)) {
            extra.insert(Bytes);
            FakeLink *link = Link;
            // The extra line is fed from a zero-delay timer on the link, so it arrives from the
            // event loop rather than inside the send call; link is copied so the lambda does not
            // read Link through this.
            QTimer::singleShot(0, link, [link, before] { link->Feed(before + "\r\n"); });
        }
        answer(Bytes);
    };
    Mark();

    ASSERT_TRUE(Session.ReadSettings());

    EXPECT_EQ(Session.Settings().UnitId, QByteArray("UNIT7"));
    EXPECT_EQ(Session.Settings().Address, 5);
    // AOC?'s second field, 2, is AnalogSource; a reply shifted by one line would put another value
    // here.
    EXPECT_EQ(Session.Settings().AnalogSource, 2);
    // Both injections actually took place, so the checks above were exercised.
    EXPECT_EQ(extra.size(), 2);
    // A single IDN? means its real answer was accepted on the first sending, with the injected "3"
    // not consumed in its place.
    EXPECT_EQ(Sent().count("IDN?"), 1) << "the late reply is not its answer";
}

TEST_F(TransferSessionTest, LinkClosedEndsTheReadAtOnce)
{
    Connect();
    int last = 0;
    // Records the last step reached; closing the link at step 10 must end the read with no further
    // step.
    Hooks.OnStep = [this, &last](SettingsTransfer &, int Step) {
        last = Step;
        if (Step == 10)
            Link->Close();
    };
    EXPECT_FALSE(Session.ReadSettings());
    EXPECT_EQ(last, 10) << "no retries on a closed link";
    EXPECT_EQ(Ui.Texts(), QStringList{"Instrument Not Connected"});
    // A closed link also leaves the session disconnected.
    EXPECT_FALSE(Session.Connected());
    EXPECT_FALSE(Session.SettingsPagesVisible());
}

// ------------------------------------------------------------ write: preconditions

TEST_F(TransferSessionTest, WriteWithoutChangeShowsNoDialogAndStillSaves)
{
    Connect();
    // Without AsIfRead a write does nothing at all, as the next test shows.
    AsIfRead();
    Session.SetSettingsSent(false);
    Mark();
    EXPECT_TRUE(Session.WriteSettings());
    // With nothing changed no dialog run is recorded, not even the pre-read, yet the save command
    // TDD1 still goes out and the settings count as sent.
    EXPECT_TRUE(Hooks.Runs.isEmpty());
    EXPECT_EQ(Sent(), QByteArrayList{"TDD1"});
    EXPECT_TRUE(Session.SettingsSent());
    EXPECT_EQ(Hooks.ClockEditedCleared, 1);
}

TEST_F(TransferSessionTest, WriteBeforeAnyReadDoesNothing)
{
    Connect();
    Session.Settings().Units = 3;
    Mark();
    // Before any read the write fails silently: no commands and no message even with a change
    // pending.
    EXPECT_FALSE(Session.WriteSettings());
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_TRUE(Ui.Texts().isEmpty());
}

TEST_F(TransferSessionTest, WriteNeedsALink)
{
    AsIfRead();
    Session.Settings().Units = 3;
    EXPECT_FALSE(Session.WriteSettings());
    EXPECT_EQ(Ui.Texts(), QStringList{"Instrument Not Connected"});
}

// ------------------------------------------------------------ write: the table

struct WriteCase
{
    // Case name; it becomes the test name and the key into Reports.
    const char *name;
    // Change made to the working settings after the simulated read.
    std::function<void(IndicatorSettings &)> edit;
    // Fixed replies, given for every sending of the command.
    QMap<QByteArray, QByteArray> answers;
    // Replies queued per command and taken one per sending, so {"", "", "", ""} stays silent four
    // times.
    QMap<QByteArray, QList<QByteArray>> script;
    // Passcodes the UI hands back in turn; std::nullopt stands for a cancelled prompt.
    QList<std::optional<QByteArray>> passcodes;
    QByteArrayList expected; // commands after the pre-read queries
    // Every text the UI showed, in order.
    QStringList messages;
    // WriteSettings()'s return value.
    bool result;
    // How many times the passcode prompt appeared.
    int passcodeAsked;
    bool baselineUpdated; // the baseline equals the edited settings afterwards
    // Whether the session counts the settings as sent afterwards.
    bool markedSent;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const WriteCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.name); }

class Write : public TransferSessionTest, public ::testing::WithParamInterface<WriteCase>
{
};

// What settingsWriteEnded reports for a case of the table: the outcome and
// how many changes the indicator took. A case not named here sent nothing and
// reports nothing.
struct WriteReport
{
    // Outcome carried by the settingsWriteEnded record.
    IndicatorChangeOutcome Outcome;
    // Number of true entries in the record's Taken list.
    int Taken;
};
// Keyed by WriteCase::name; PasscodeCancelled, PasscodeNotAcknowledged, OutOfBoundsValueIsNotSent,
// EverythingAlreadyHeld and PreReadGivesUp are absent, so those cases must emit no record.
const QMap<QString, WriteReport> Reports = {
    {"HeldProtectedLineIsDroppedSoNoPasscode", {IndicatorChangeOutcome::Completed, 1}},
    {"SingleLineIsNeverDropped", {IndicatorChangeOutcome::Completed, 1}},
    {"UnlockedIndicatorNeedsNoPasscode", {IndicatorChangeOutcome::Completed, 2}},
    {"PasscodeAccepted", {IndicatorChangeOutcome::Completed, 1}},
    {"PasscodeRefused", {IndicatorChangeOutcome::Refused, 0}},
    {"NoAnswerToPcdQueryAsksForThePasscode", {IndicatorChangeOutcome::Completed, 1}},
    {"UnprotectedLineNeedsNoPcd", {IndicatorChangeOutcome::Completed, 1}},
    {"SetCommandNeverAnswered", {IndicatorChangeOutcome::Stopped, 0}},
    {"SetCommandRefusedFourTimes", {IndicatorChangeOutcome::Refused, 0}},
    {"SecondLineAndSaveNeverAnswered", {IndicatorChangeOutcome::Stopped, 1}},
    {"LineRefusedPartWay", {IndicatorChangeOutcome::Stopped, 1}},
    {"SaveRefused", {IndicatorChangeOutcome::Stopped, 1}},
};

TEST_P(Write, SendsWhatItShould)
{
    const WriteCase &c = GetParam();
    Connect();
    // The edit comes after AsIfRead so it shows as a difference from the baseline.
    AsIfRead();
    c.edit(Session.Settings());
    // Cleared so markedSent shows only what the write itself left.
    Session.SetSettingsSent(false);
    ChannelTestAccess::SetLastValue1(Session.Channel(), 0); // a stale "unlocked" from an earlier exchange
    // Fixed answers replace any fixture default for those commands.
    for (auto it = c.answers.begin(); it != c.answers.end(); ++it)
        Indicator.Answers[it.key()] = it.value();
    // Scripted replies are appended to each command's queue in the table's order.
    for (auto it = c.script.begin(); it != c.script.end(); ++it)
        for (const QByteArray &r : it.value())
            Indicator.Script[it.key()].enqueue(r);
    for (const auto &p : c.passcodes)
        Ui.Passcodes.enqueue(p);
    // Snapshot of the edited working settings, for the baseline and no-change checks.
    const IndicatorSettings edited = Session.Settings();
    // Mark() bounds Sent() to the write's own traffic.
    Mark();
    QList<SettingsWriteRecord> records;
    // The lambda has no context object; records collects every record emitted during
    // WriteSettings.
    QObject::connect(&Session, &ViewerSession::settingsWriteEnded,
                     [&records](const SettingsWriteRecord &Record) { records << Record; });

    EXPECT_EQ(Session.WriteSettings(), c.result);

    // A case listed in Reports must emit exactly one record matching it; any other case must emit
    // none.
    if (const auto report = Reports.constFind(QString::fromLatin1(c.name)); report != Reports.constEnd()) {
        ASSERT_EQ(records.size(), 1);
        const SettingsWriteRecord &r = records.first();
        EXPECT_EQ(int(r.Outcome), int(report->Outcome));
        // Taken holds one flag per change, so the count of true ones is how many changes the
        // indicator took.
        EXPECT_EQ(std::count(r.Taken.begin(), r.Taken.end(), true), report->Taken);
        EXPECT_EQ(r.Taken.size(), r.Changes.size());
        EXPECT_FALSE(r.FileName) << "the editor's settings, not a file's";
        // Completed and an empty Detail go together: a stopped or refused write must explain
        // itself.
        EXPECT_EQ(r.Outcome == IndicatorChangeOutcome::Completed, r.Detail.isEmpty()) << r.Detail.toStdString();
    } else {
        EXPECT_TRUE(records.isEmpty()) << "nothing sent, nothing reported";
    }

    QByteArrayList queries, heads;
    // The pre-read's list is built with false, unlike the full read's true; any sent command found
    // in it, including a read-back such as ADR?, is left out of the comparison.
    IndicatorSettings().BuildQueryList(false, queries, heads);
    QByteArrayList after;
    for (const QByteArray &cmd : Sent())
        if (!queries.contains(cmd))
            after << cmd;
    EXPECT_EQ(after, c.expected);
    EXPECT_EQ(Ui.Texts(), c.messages) << Ui.Texts().join(QStringLiteral(" | ")).toStdString();
    int asked = 0;
    // Counts passcode prompts among all recorded UI events.
    for (const auto &e : Ui.Events)
        asked += e.first == ScriptedInteraction::Passcode;
    EXPECT_EQ(asked, c.passcodeAsked);
    // The baseline takes only the lines written, so it can differ from edited even when the write
    // sent something.
    EXPECT_EQ(Session.InstrumentSettings() == edited, c.baselineUpdated);
    EXPECT_EQ(Session.SettingsSent(), c.markedSent);
    EXPECT_TRUE(Session.Settings() == edited) << "a write never changes the working settings";

    // The dialog runs: first the pre-read, then the write, in their modes.
    ASSERT_FALSE(Hooks.Runs.isEmpty());
    // Runs[0] is the pre-read in every case, even one that sends nothing after it.
    EXPECT_EQ(Hooks.Runs[0].Caption, QStringLiteral("Read Build Settings from Instrument"));
    EXPECT_EQ(Hooks.Runs[0].Mode, cmReading);
    EXPECT_EQ(Hooks.Runs[0].Commands, queries);
    for (const auto &run : Hooks.Runs)
        EXPECT_TRUE(run.TransferBusy);
    // A second run exists only when lines remained to write.
    if (Hooks.Runs.size() > 1) {
        EXPECT_EQ(Hooks.Runs[1].Caption, QStringLiteral("Write Settings to Instrument"));
        EXPECT_EQ(Hooks.Runs[1].Mode, cmWriting);
    }
    // ClockEditedCleared is 1 in every case, including those that fail.
    EXPECT_EQ(Hooks.ClockEditedCleared, 1);
    // Every outcome leaves the channel idle and not busy, since no polled mode was set here.
    EXPECT_FALSE(Session.Channel().TransferBusy());
    EXPECT_EQ(Session.Channel().CommsMode(), cmIdle);
}

// Edit helpers for the table; each sets one or two fields away from the baseline.
void Units3(IndicatorSettings &m) { m.Units = 3; }
void Units3Address5(IndicatorSettings &m)
{
    m.Units = 3;
    m.Address = 5;
}
void Address5(IndicatorSettings &m) { m.Address = 5; }
// CalWeight 5000 goes out as CWT5000, per the cases' expected commands.
void Address5CalWeight(IndicatorSettings &m)
{
    m.Address = 5;
    m.CalWeight = 5000;
}

// 70000 is above the 0 to 65535 range named in the out-of-range message, so the whole write stops
// before sending, the valid ADR5 included.
void UdpPort70000(IndicatorSettings &m)
{
    m.Address = 5;
    m.Ports[11].TcpPort = 70000;
}

// Shown for a silent indicator.
const QString NotResponding = QStringLiteral("Instrument Not Responding");
// Shown for a "?" refusal, e.g. of a passcode or of the save.
const QString Invalid = QStringLiteral("Invalid Setting");

// Reading the table: PCD? is asked only when a protected line such as ENU3 goes out; a reply "0"
// skips the prompt, while "1" or silence asks for a passcode, sent as PCD plus the code. A set
// command met with silence or "?" is sent four times, then the write stops and TDD1 still follows.
// PCD goes out after the lines when they were all taken.
INSTANTIATE_TEST_SUITE_P(
    Table, Write,
    ::testing::Values(
        // The baseline takes only the lines written, so it still differs in ENU.
        WriteCase{"HeldProtectedLineIsDroppedSoNoPasscode", Units3Address5, {{"ENU?", "3"}}, {}, {},
                  {"ADR5", "PCD", "TDD1"}, {}, true, 0, false, true},
        WriteCase{"SingleLineIsNeverDropped", Units3, {{"ENU?", "3"}, {"PCD?", "0"}}, {}, {},
                  {"PCD?", "ENU3", "PCD", "TDD1"}, {}, true, 0, true, true},
        WriteCase{"UnlockedIndicatorNeedsNoPasscode", Address5CalWeight, {{"PCD?", "0"}}, {}, {},
                  {"PCD?", "ADR5", "CWT5000", "PCD", "TDD1"}, {}, true, 0, true, true},
        WriteCase{"PasscodeAccepted", Units3, {{"PCD?", "1"}}, {}, {QByteArray("1234")},
                  {"PCD?", "PCD1234", "ENU3", "PCD", "TDD1"}, {}, true, 1, true, true},
        WriteCase{"PasscodeCancelled", Units3, {{"PCD?", "1"}}, {}, {std::nullopt},
                  {"PCD?"}, {}, false, 1, false, false},
        WriteCase{"PasscodeRefused", Units3, {{"PCD?", "1"}}, {{"PCD9", {"?"}}}, {QByteArray("9")},
                  {"PCD?", "PCD9"}, {Invalid, ViewerSession::PasscodeRefusedText}, false, 1, false,
                  false},
        WriteCase{"PasscodeNotAcknowledged", Units3, {{"PCD?", "1"}}, {{"PCD9", {""}}},
                  {QByteArray("9")}, {"PCD?", "PCD9"},
                  {NotResponding, ViewerSession::WriteStoppedText({}, 1, false)}, false, 1, false,
                  false},
        WriteCase{"NoAnswerToPcdQueryAsksForThePasscode", Units3, {}, {{"PCD?", {""}}},
                  {QByteArray("1234")}, {"PCD?", "PCD1234", "ENU3", "PCD", "TDD1"}, {NotResponding},
                  true, 1, true, true},
        WriteCase{"UnprotectedLineNeedsNoPcd", Address5, {}, {}, {}, {"ADR5", "PCD", "TDD1"}, {},
                  true, 0, true, true},
        // After a stop the lines written are read back (ADR? is among the
        // pre-read's queries, so not listed here): the indicator still holds 0.
        WriteCase{"SetCommandNeverAnswered", Address5, {}, {{"ADR5", {"", "", "", ""}}}, {},
                  {"ADR5", "ADR5", "ADR5", "ADR5", "TDD1"},
                  {NotResponding, ViewerSession::WriteStoppedText(QStringList(), {"ADDRESS = 5"}, true)},
                  false, 0, false, false},
        // Refused, not silent: the setting is named; the save was acknowledged,
        // so "Nothing was saved" is not said.
        WriteCase{"SetCommandRefusedFourTimes", Address5, {}, {{"ADR5", {"?", "?", "?", "?"}}}, {},
                  {"ADR5", "ADR5", "ADR5", "ADR5", "TDD1"},
                  {"The indicator refused ADDRESS = 5",
                   ViewerSession::WriteStoppedText(QStringList(), {"ADDRESS = 5"}, true)},
                  false, 0, false, false},
        // The person learns that the first setting reached the indicator (its
        // read-back says so) and that nothing was saved; the silence goes on
        // through the save and is reported once.
        WriteCase{"SecondLineAndSaveNeverAnswered", Address5CalWeight, {{"PCD?", "0"}},
                  // (The first two answers of the read-back are taken for those
                  // the silent CWT5000 and TDD1 still owe, and asked again.)
                  {{"ADR?", {"0", "5", "5", "5"}}, {"CWT5000", {"", "", "", ""}}, {"TDD1", {""}}}, {},
                  {"PCD?", "ADR5", "CWT5000", "CWT5000", "CWT5000", "CWT5000", "TDD1"},
                  {NotResponding, ViewerSession::WriteStoppedText({"ADDRESS = 5"},
                                                                  {"Calibration weight = 5000"}, false)},
                  false, 0, false, false},
        // A line refused part way: the one taken and the one refused are
        // named by label and value; the read-back is what the baseline holds.
        WriteCase{"LineRefusedPartWay", Units3Address5, {{"PCD?", "0"}},
                  {{"ADR?", {"0", "5"}}, {"ENU3", {"?", "?", "?", "?"}}}, {},
                  {"PCD?", "ADR5", "ENU3", "ENU3", "ENU3", "ENU3", "TDD1"},
                  {"The indicator refused UNITS = lb",
                   ViewerSession::WriteStoppedText({"ADDRESS = 5"}, {"UNITS = lb"}, true)},
                  false, 0, false, false},
        // A value outside what the indicator takes is never sent, nor the save.
        WriteCase{"OutOfBoundsValueIsNotSent", UdpPort70000, {}, {}, {}, {},
                  {"Nothing was written: the indicator does not take UDP.O.1 DST.PRT = 70000 "
                   "(Out of Range: (0 to 65535))."},
                  false, 0, false, false},
        WriteCase{"EverythingAlreadyHeld", Units3Address5, {{"ENU?", "3"}, {"ADR?", "5"}}, {}, {},
                  {"TDD1"}, {}, true, 0, false, true},
        WriteCase{"PreReadGivesUp", Units3Address5, {}, {{"IDN?", {"", "", "", ""}}}, {},
                  {"TDD1"}, {NotResponding}, false, 0, false, false},
        WriteCase{"SaveRefused", Address5, {}, {{"TDD1", {"?"}}}, {}, {"ADR5", "PCD", "TDD1"},
                  {Invalid, ViewerSession::WriteStoppedText({"ADDRESS = 5"}, QStringList(), false)}, false, 0,
                  true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WriteStoppedText, NamesTheLinesTakenAndWhetherTheyWereSaved)
{
    // Twelve commands cycling through RBT2 to RBT8 then RBT1: n % 8 + 1 gives 2 for n = 1 and 1
    // for n = 8; the message names only the first ten, then "and 2 more".
    QByteArrayList twelve;
    for (int n = 1; n <= 12; ++n)
        twelve << "RBT" + QByteArray::number(n % 8 + 1) + ",0";
    // Each row: the lines taken, the total count of changed lines, whether the save was
    // acknowledged, and the exact text expected.
    const struct
    {
        QByteArrayList taken;
        int total;
        bool saved;
        const char *text;
    } cases[] = {
        {{}, 3, false, "The write stopped before the indicator took any of the 3 changed lines. "
                       "Nothing was saved."},
        {{}, 3, true, "The write stopped before the indicator took any of the 3 changed lines. "
                      "Its settings are as they were."},
        {{"ADR5", "ENU3"}, 3, false,
         "The write stopped. The indicator took 2 of the 3 changed lines: ADR5, ENU3. Nothing was "
         "saved: the indicator did not acknowledge the save."},
        {{"ADR5"}, 2, true, "The write stopped. The indicator took and saved 1 of the 2 changed lines: ADR5."},
        {twelve, 20, false,
         "The write stopped. The indicator took 12 of the 20 changed lines: RBT2,0, RBT3,0, RBT4,0, "
         "RBT5,0, RBT6,0, RBT7,0, RBT8,0, RBT1,0, RBT2,0, RBT3,0 and 2 more. Nothing was saved: the "
         "indicator did not acknowledge the save."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ViewerSession::WriteStoppedText(c.taken, c.total, c.saved), QString::fromLatin1(c.text));
}

TEST_F(TransferSessionTest, WriteSendsTheChangedLinesInOrderAndUpdatesTheBaseline)
{
    Connect();
    AsIfRead();
    Session.Settings().Address = 5;
    Session.Settings().Brightness = 2;
    Session.Settings().Setpoints[3].Target = 1234;
    QByteArrayList changed, baseline;
    // The expected lines come from full set-command lists for the working settings and the
    // baseline with the common lines removed, leaving exactly the three changed ones.
    Session.Settings().BuildSetCommands(changed);
    Session.InstrumentSettings().BuildSetCommands(baseline);
    RemoveCommonLines(changed, baseline);
    ASSERT_EQ(changed.size(), 3);

    ASSERT_TRUE(Session.WriteSettings());

    ASSERT_EQ(Hooks.Runs.size(), 2);
    // The write run sends those lines in the same order.
    EXPECT_EQ(Hooks.Runs[1].Commands, changed);
    EXPECT_EQ(Session.Transfer().Position(), 3);
    EXPECT_EQ(Session.Transfer().Maximum(), 3);
    // Recomputing the sent state must find no difference left, since the baseline took all three
    // lines.
    Session.CheckSettingsSent();
    EXPECT_TRUE(Session.SettingsSent()) << "the baseline holds what was written";
    EXPECT_TRUE(Hooks.StatusSent);
}

// The review before a write: only the ticked changes go out; a line that
// carries an unticked change goes out with the indicator's value there.
TEST_F(TransferSessionTest, ReviewSendsOnlyTheTickedChanges)
{
    Connect();
    AsIfRead();
    Session.Settings().Address = 5;
    Session.Settings().Brightness = 2;
    Session.Settings().ConversionFactor = 2205; // UNT field 3
    Session.Settings().ShowLbOz = 1;            // UNT field 4, the same line
    // The review hook ticks only the change labelled LB.OZ; the other three are unticked.
    Hooks.Review = [](const std::vector<SettingDifference> &Changes) {
        std::vector<bool> ticked(Changes.size(), false);
        for (std::size_t i = 0; i < Changes.size(); ++i)
            ticked[i] = Changes[i].Label == "LB.OZ";
        return std::optional<std::vector<bool>>(ticked);
    };

    ASSERT_TRUE(Session.WriteSettings());

    // Four differences are offered, one per edited field.
    ASSERT_EQ(Hooks.Reviewed.size(), 4u);
    // Each entry's text names section and label, old -> new, and the line that carries it.
    EXPECT_EQ(Hooks.Reviewed[0].Text().toStdString(), "SERIAL (Settings) / ADDRESS: 0 -> 5   [ADR5]");
    ASSERT_EQ(Hooks.Runs.size(), 2);
    // The single line sent is UNT with the indicator's 0 in field 3 and the ticked 1 in field 4;
    // the address and brightness lines are not sent.
    EXPECT_EQ(Hooks.Runs[1].Commands, QByteArrayList{"UNT0,0,0,1"});
    EXPECT_EQ(Session.InstrumentSettings().ShowLbOz, 1);
    EXPECT_EQ(Session.InstrumentSettings().ConversionFactor, 0);
    // The baseline takes the line as sent, so its ConversionFactor stays 0 and still differs from
    // the working 2205.
    EXPECT_FALSE(Session.SettingsSent()) << "unticked changes are still to be sent";
    // The save goes out although only part of the edit was sent.
    EXPECT_TRUE(Sent().contains("TDD1"));
}

TEST_F(TransferSessionTest, CancelledReviewSendsNothing)
{
    Connect();
    AsIfRead();
    Session.Settings().Address = 5;
    // Returning nullopt cancels the review.
    Hooks.Review = [](const std::vector<SettingDifference> &) { return std::nullopt; };
    Mark();

    EXPECT_FALSE(Session.WriteSettings());

    EXPECT_EQ(Hooks.Reviewed.size(), 1u);
    // Only commands containing '?' went out, so neither a set command nor TDD1 was sent.
    for (const QByteArray &c : Sent())
        EXPECT_TRUE(c.contains('?')) << c.constData() << ": only the pre-read's queries";
    // Only the pre-read ran.
    EXPECT_EQ(Hooks.Runs.size(), 1);
}

TEST_F(TransferSessionTest, CancelledWriteStillSaves)
{
    Connect();
    AsIfRead();
    Session.Settings().Address = 5;
    Session.Settings().Brightness = 2;
    Session.SetSettingsSent(false);
    // Cancels the run in progress when its next index is 1, i.e. after its first command, while
    // one run is recorded; ADR5 has gone out by then.
    Hooks.OnStep = [this](SettingsTransfer &T, int Step) {
        if (Hooks.Runs.size() == 1 && T.NextIndex() == 1)
            T.Cancel();
    };
    Mark();
    EXPECT_FALSE(Session.WriteSettings());
    QByteArrayList queries, heads;
    IndicatorSettings().BuildQueryList(false, queries, heads);
    QByteArrayList after;
    for (const QByteArray &cmd : Sent())
        if (!queries.contains(cmd))
            after << cmd;
    EXPECT_EQ(after, (QByteArrayList{"ADR5", "TDD1"})) << "what was sent stays; no PCD";
    EXPECT_FALSE(Session.SettingsSent());
    // The cancelled write leaves the baseline address at 0 though ADR5 was sent, so the change
    // still counts as unsent.
    EXPECT_EQ(Session.InstrumentSettings().Address, 0);
}

TEST_F(TransferSessionTest, WriteResumesPollingInAPolledMode)
{
    Connect();
    AsIfRead();
    Session.Settings().Address = 5;
    // A polled mode set before writing; both runs still use their own modes, and the write puts
    // cmDisplay back with polling on.
    Session.Channel().SetMode(cmDisplay);
    EXPECT_TRUE(Session.WriteSettings());
    EXPECT_EQ(Session.Channel().CommsMode(), cmDisplay);
    EXPECT_TRUE(Session.Channel().PollRunning());
    EXPECT_EQ(Hooks.Runs[0].Mode, cmReading);
    EXPECT_EQ(Hooks.Runs[1].Mode, cmWriting);
    // Back to idle for teardown.
    Session.Channel().SetMode(cmIdle);
}

} // namespace

// The closing message of a stopped write names settings (label = value), taken
// and not taken, and says "Nothing was saved" only when the save was not
// acknowledged.
TEST(WriteStoppedText, NamesTheSettingsTakenAndNotTaken)
{
    // Each row: labels taken, labels not taken, whether the save was acknowledged, and the exact
    // text expected.
    const struct
    {
        QStringList taken, notTaken;
        bool saved;
        const char *text;
    } cases[] = {
        {{}, {"UDP.O.1 DST.PRT = 7000"}, true,
         "The write stopped before the indicator took any of the 1 changes. Its settings are as they were."},
        {{}, {"UDP.O.1 DST.PRT = 7000", "UNITS = lb"}, false,
         "The write stopped before the indicator took any of the 2 changes. Nothing was saved."},
        {{"ADDRESS = 5"}, {"UNITS = lb"}, true,
         "The write stopped. The indicator took 1 of the 2 changes: ADDRESS = 5. They were saved. "
         "Not taken: UNITS = lb."},
        {{"ADDRESS = 5", "UNITS = lb"}, {}, false,
         "The write stopped. The indicator took 2 of the 2 changes: ADDRESS = 5, UNITS = lb. Nothing "
         "was saved: the indicator did not acknowledge the save."},
    };
    for (const auto &c : cases) {
        const QString text = ViewerSession::WriteStoppedText(c.taken, c.notTaken, c.saved);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        EXPECT_EQ(text.contains(QLatin1String("Nothing was saved")), !c.saved);
    }
}

// Use System: the clock line carries the time it goes out, not the time the
// button was pressed.
TEST_F(TransferSessionTest, ClockFromSystemIsTheTimeOfWriting)
{
    Connect();
    AsIfRead();
    // Pressed long ago: the editor holds that time.
    ViewerSession::SetClock(Session.Settings(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    Session.SetClockFromSystem(true);
    Mark();
    // before and after bracket the write.
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(Session.WriteSettings());
    const QDateTime after = QDateTime::currentDateTime();
    QByteArray clk;
    // Keeps the last CLK command sent.
    for (const QByteArray &c : Sent())
        if (c.startsWith("CLK"))
            clk = c;
    ASSERT_FALSE(clk.isEmpty());
    // The baseline holds what was written.
    const IndicatorSettings &w = Session.InstrumentSettings();
    // ClockYear holds years since 2000, so 2000 is added back.
    const QDateTime written(QDate(2000 + w.ClockYear, w.ClockMonth, w.ClockDay),
                            QTime(w.ClockHour, w.ClockMinute, w.ClockSecond));
    // The clock fields hold whole seconds while before and after carry milliseconds, so a
    // one-second margin each side keeps truncation from failing the check.
    EXPECT_GE(written, before.addSecs(-1)) << clk.constData();
    EXPECT_LE(written, after.addSecs(1)) << clk.constData();
    EXPECT_FALSE(Session.ClockFromSystem()) << "cleared when the write ends";
}
