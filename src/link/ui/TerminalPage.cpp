/*
 * A terminal page that sends typed commands and shows each command and reply as a line. Incoming
 * bytes and their arrival time are kept in m_rawLines alongside the text view, so the Hex and Time
 * boxes can reformat old lines through FormatLine and RedrawLines. Send records each command in a
 * capped history, which the command field's event filter walks with Up and Down. Clearing or
 * trimming the view also clears or trims m_rawLines, so the two lists always refer to the same
 * lines.
 */
#include "link/ui/TerminalPage.h"

#include "config/FileIo.h"
#include "link/CommsLog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

TerminalPage::TerminalPage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("testPage"));

    m_commandBar = new QWidget(this);
    m_commandBar->setObjectName(QStringLiteral("commandBar"));
    m_clearButton = new QPushButton(QStringLiteral("Clear"), m_commandBar);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    m_commandEdit = new QLineEdit(m_commandBar);
    m_commandEdit->setObjectName(QStringLiteral("EdtSendStr"));
    m_sendButton = new QPushButton(QStringLiteral("Send"), m_commandBar);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_stxEtxCheck = new QCheckBox(QStringLiteral("Use STX, ETX"), m_commandBar);
    m_stxEtxCheck->setObjectName(QStringLiteral("stxEtxCheck"));
    m_stxEtxCheck->setChecked(false);
    m_hexCheck = new QCheckBox(QStringLiteral("Hex"), m_commandBar);
    m_hexCheck->setObjectName(QStringLiteral("hexCheck"));
    m_hexCheck->setToolTip(QStringLiteral("Show the bytes of every line in hex"));
    m_timeCheck = new QCheckBox(QStringLiteral("Time"), m_commandBar);
    m_timeCheck->setObjectName(QStringLiteral("timeCheck"));
    m_timeCheck->setToolTip(QStringLiteral("Show the time of every line"));
    m_saveLogButton = new QPushButton(QStringLiteral("Save Log..."), m_commandBar);
    m_saveLogButton->setObjectName(QStringLiteral("saveLogButton"));

    auto *top = new QHBoxLayout(m_commandBar);
    top->setContentsMargins(8, 6, 8, 6);
    top->setSpacing(10);
    top->addWidget(m_clearButton);
    top->addWidget(m_commandEdit, 1);
    top->addWidget(m_sendButton);
    top->addWidget(m_stxEtxCheck);
    top->addWidget(m_hexCheck);
    top->addWidget(m_timeCheck);
    top->addWidget(m_saveLogButton);

    m_linesView = new QPlainTextEdit(this);
    m_linesView->setObjectName(QStringLiteral("MemoRx"));
    m_linesView->setReadOnly(true);
    m_linesView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_linesView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_linesView->setFocusPolicy(Qt::ClickFocus); // not a Tab stop
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(14);
    m_linesView->setFont(mono);

    // The command bar sits on top, and the line list takes all the remaining height.
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(m_commandBar);
    main->addWidget(m_linesView, 1);

    connect(m_clearButton, &QPushButton::clicked, this, &TerminalPage::BtnClearClick);
    connect(m_sendButton, &QPushButton::clicked, this, &TerminalPage::BtnSendClick);
    connect(m_commandEdit, &QLineEdit::returnPressed, this, &TerminalPage::EdtSendStrKeyPress);
    connect(m_stxEtxCheck, &QCheckBox::clicked, this, &TerminalPage::CbStxEtxClick);
    // Both boxes only change how lines are formatted, so toggling either one redraws every kept
    // line and then returns the focus to the command field.
    for (QCheckBox *box : {m_hexCheck, m_timeCheck})
        connect(box, &QCheckBox::toggled, this, [this] {
            RedrawLines();
            m_commandEdit->setFocus();
        });
    connect(m_saveLogButton, &QPushButton::clicked, this, &TerminalPage::BtnSaveLogClick);
    // The filter takes Up, Down and Escape before the line edit sees them.
    m_commandEdit->installEventFilter(this);
}

void TerminalPage::FocusCommand() { m_commandEdit->setFocus(); }

void TerminalPage::SetHistory(const QStringList &History)
{
    // Only the newest MaxHistory entries are kept. For example, 130 entries leave indices 30 to
    // 129, and the position is set past the newest, so the first Up shows the last command.
    m_history = History.mid(qMax<qsizetype>(0, History.size() - MaxHistory));
    m_historyPos = m_history.size();
}

QStringList TerminalPage::StorableHistory(const QStringList &History)
{
    QStringList kept;
    for (const QString &command : History)
        if (!HoldsPasscode(command.toLatin1()))
            kept << command;
    return kept;
}

void TerminalPage::WalkHistory(int Step)
{
    // The position may range from 0 to size(), where size() means the empty field. Up at 0 and
    // Down past the newest do nothing.
    const qsizetype pos = m_historyPos + Step;
    if (pos < 0 || pos > m_history.size())
        return;
    m_historyPos = pos;
    // Past the newest the field is empty again.
    m_commandEdit->setText(pos < m_history.size() ? m_history[pos] : QString());
}

bool TerminalPage::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == m_commandEdit && Event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(Event)->key()) {
        case Qt::Key_Up:
            WalkHistory(-1);
            // Returning true consumes the key, so the line edit never acts on it.
            return true;
        case Qt::Key_Down:
            WalkHistory(+1);
            return true;
        case Qt::Key_Escape:
            m_commandEdit->clear();
            // After Escape, the next Up starts again from the newest command.
            m_historyPos = m_history.size();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

QString TerminalPage::FormatLine(const QByteArray &Text, const QTime &At) const
{
    QString line = QString::fromLatin1(Text);
    if (m_hexCheck->isChecked()) {
        // The bytes of the command or reply, without the ">>>" of a send.
        const QByteArray bytes = Text.startsWith(">>>") ? Text.mid(3) : Text;
        QString text;
        for (const char c : Text)
            text += uchar(c) < 0x20 || uchar(c) == 0x7f ? QLatin1Char('.') : QLatin1Char(c);
        line = text.leftJustified(24) + QStringLiteral("  ") +
               QString::fromLatin1(bytes.toHex(' ').toUpper());
    }
    if (m_timeCheck->isChecked())
        line = At.toString(QStringLiteral("HH:mm:ss.zzz ")) + line;
    return line;
}

bool TerminalPage::SaveLog(const QString &FileName)
{
    QByteArray text;
    for (const QString &line : Lines())
        text += line.toLatin1() + '\n';
    QString error;
    const bool ok = WriteWholeFile(FileName, text, &error);
    if (!ok)
        emit saveFailed(error);
    return ok;
}

void TerminalPage::BtnSaveLogClick()
{
    // With no chooser set, or when the chooser returns an empty name, nothing is saved.
    const QString file = m_chooseLogFile ? m_chooseLogFile() : QString();
    if (!file.isEmpty())
        SaveLog(file);
    m_commandEdit->setFocus();
}

int TerminalPage::LineCount() const
{
    // An empty document still holds one block, so it counts as 0 lines, not 1.
    return m_linesView->document()->isEmpty() ? 0 : m_linesView->document()->blockCount();
}

QStringList TerminalPage::Lines() const
{
    QStringList out;
    if (LineCount() == 0)
        return out;
    for (QTextBlock b = m_linesView->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

void TerminalPage::ShowTraffic(const QByteArray &Text)
{
    // While the page is hidden, the line is neither shown nor kept in m_rawLines, so a later
    // redraw cannot bring it back.
    if (m_isPageShown && !m_isPageShown())
        return;
    // The trim runs once the view has 501 lines. It drops 10 lines, leaving 491, and the append
    // then makes 492.
    if (LineCount() > MaxLines) {
        // One edit, drawn once.
        m_linesView->setUpdatesEnabled(false);
        QTextCursor c(m_linesView->document());
        c.movePosition(QTextCursor::Start);
        // The selection reaches the start of block DropLines, so removing it deletes the first
        // DropLines lines along with their newlines.
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, DropLines);
        c.removeSelectedText();
        m_linesView->setUpdatesEnabled(true);
        // The same count is dropped from m_rawLines, so each raw line stays paired with its shown
        // line.
        m_rawLines.remove(0, qMin<qsizetype>(DropLines, m_rawLines.size()));
    }
    const QTime now = QTime::currentTime();
    m_rawLines.append({Text, now});
    m_linesView->appendPlainText(FormatLine(Text, now));
}

void TerminalPage::RedrawLines()
{
    QStringList lines;
    lines.reserve(m_rawLines.size());
    for (const RawLine &line : std::as_const(m_rawLines))
        lines << FormatLine(line.Text, line.At);
    m_linesView->setPlainText(lines.join(QLatin1Char('\n')));
    // Moving to the end keeps the newest line in view after the full reset.
    m_linesView->moveCursor(QTextCursor::End);
    m_linesView->ensureCursorVisible();
}

void TerminalPage::Send()
{
    const QString text = m_commandEdit->text();
    // The command is sent even when the field is empty. Only the history skips empty text.
    emit commandEntered(text.toLatin1(), m_stxEtxCheck->isChecked());
    // A repeat of the newest entry is not added again, so pressing Enter repeatedly leaves a
    // single copy.
    if (!text.isEmpty() && (m_history.isEmpty() || m_history.constLast() != text)) {
        m_history << text;
        if (m_history.size() > MaxHistory)
            m_history.removeFirst();
        // Only the filtered list leaves the page; the in-memory history keeps every command.
        emit historyChanged(StorableHistory(m_history));
    }
    m_historyPos = m_history.size();
}

void TerminalPage::BtnSendClick()
{
    Send();
    m_commandEdit->setFocus();
    // The next command typed replaces this one; Enter sends it again.
    m_commandEdit->selectAll();
}

void TerminalPage::EdtSendStrKeyPress()
{
    Send();
    m_sendButton->setFocus();
    // The focus ends on the command field with its text selected, as after a click on Send.
    m_commandEdit->setFocus();
    m_commandEdit->selectAll();
}

void TerminalPage::BtnClearClick()
{
    m_linesView->clear();
    // Both lists are cleared together, so a later Hex or Time redraw shows nothing old.
    m_rawLines.clear();
    m_commandEdit->setFocus();
}

void TerminalPage::CbStxEtxClick() { m_commandEdit->setFocus(); }
