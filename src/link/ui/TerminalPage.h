// The Test page of the main window: a small terminal for the
// indicator's command protocol. The person types any command and sends it,
// with or without STX/ETX framing; the line list shows every command sent and every
// reply line received while the page is shown. Up and Down walk the commands
// sent before, Escape clears the command; "Hex" adds each line's bytes in
// hex, "Time" the time to the millisecond (both redraw the lines already
// shown); "Save Log..." writes the lines to a text file.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTime>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TerminalPage : public QWidget
{
    Q_OBJECT
public:
    // the line list keeps at most about this many lines: above it the oldest
    // DropLines go before a line is added.
    static constexpr int MaxLines = 500;
    static constexpr int DropLines = 10;

    explicit TerminalPage(QWidget *Parent = nullptr);

    // Where the page asks whether it is the page shown in the main window
    // (lines are added only then; without it they always are).
    void SetIsPageShown(std::function<bool()> Shown) { m_isPageShown = std::move(Shown); }
    // Where "Save Log..." asks for its file; empty when cancelled.
    void SetChooseLogFile(std::function<QString()> Choose) { m_chooseLogFile = std::move(Choose); }

    // The commands sent, oldest first (at most MaxHistory); setting it
    // starts the walk after the newest.
    static constexpr int MaxHistory = 100;
    QStringList History() const { return m_history; }
    void SetHistory(const QStringList &History);
    // The commands of History that may be kept in a file: a passcode command
    // ("PCD1234") stays in the history of this run only.
    static QStringList StorableHistory(const QStringList &History);
    // The line the line list shows for Text with the Hex and Time boxes as they
    // are; At is the time shown.
    QString FormatLine(const QByteArray &Text, const QTime &At) const;
    // Writes the lines of the line list to FileName (WriteWholeFile: the old file
    // stays whole when the save fails); false, and saveFailed with the
    // file's name and the system's reason, when it cannot be written.
    bool SaveLog(const QString &FileName);

    // Adds Text as the last line of the line list, only while the page is shown.
    void ShowTraffic(const QByteArray &Text);
    // The number of lines the line list holds.
    int LineCount() const;
    QStringList Lines() const;

    void BtnSendClick();
    void EdtSendStrKeyPress();
    void BtnClearClick();
    void CbStxEtxClick();
    void BtnSaveLogClick();

    // Gives the focus to the command field.
    void FocusCommand();

signals:
    // The person sent Text, to go out with STX/ETX framing when StxEtx.
    void commandEntered(const QByteArray &Text, bool StxEtx);
    // The command history changed (a command was sent): the commands that
    // may be kept (StorableHistory), to keep them.
    void historyChanged(const QStringList &StorableHistory);
    // A file could not be written: the message, with the file's name and the
    // system's reason.
    void saveFailed(const QString &Message);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Send();
    // Shows every line again with the Hex and Time boxes as they are now.
    void RedrawLines();
    // Up (-1) or Down (+1) through the history.
    void WalkHistory(int Step);
    QStringList m_history;
    // Index of the command shown from the history; m_history.size() for none.
    qsizetype m_historyPos = 0;
    // What the line list shows, as received: the bytes and the time of each line.
    struct RawLine
    {
        QByteArray Text;
        QTime At;
    };
    QList<RawLine> m_rawLines;
    std::function<bool()> m_isPageShown;
    std::function<QString()> m_chooseLogFile;

    QWidget *m_commandBar;
    QPushButton *m_clearButton;
    QLineEdit *m_commandEdit;
    QPushButton *m_sendButton;
    QCheckBox *m_stxEtxCheck;
    QCheckBox *m_hexCheck;
    QCheckBox *m_timeCheck;
    QPushButton *m_saveLogButton;
    // Every command sent and every reply line, one a line.
    QPlainTextEdit *m_linesView;
};
