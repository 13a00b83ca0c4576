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

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    BtnClear = new QPushButton(QStringLiteral("Clear"), Panel1);
    BtnClear->setObjectName(QStringLiteral("BtnClear"));
    EdtSendStr = new QLineEdit(Panel1);
    EdtSendStr->setObjectName(QStringLiteral("EdtSendStr"));
    BtnSend = new QPushButton(QStringLiteral("Send"), Panel1);
    BtnSend->setObjectName(QStringLiteral("BtnSend"));
    CbStxEtx = new QCheckBox(QStringLiteral("Use STX, ETX"), Panel1);
    CbStxEtx->setObjectName(QStringLiteral("CbStxEtx"));
    CbStxEtx->setChecked(false);
    CbHex = new QCheckBox(QStringLiteral("Hex"), Panel1);
    CbHex->setObjectName(QStringLiteral("CbHex"));
    CbHex->setToolTip(QStringLiteral("Show the bytes of every line in hex"));
    CbTime = new QCheckBox(QStringLiteral("Time"), Panel1);
    CbTime->setObjectName(QStringLiteral("CbTime"));
    CbTime->setToolTip(QStringLiteral("Show the time of every line"));
    BtnSaveLog = new QPushButton(QStringLiteral("Save Log..."), Panel1);
    BtnSaveLog->setObjectName(QStringLiteral("BtnSaveLog"));

    auto *top = new QHBoxLayout(Panel1);
    top->setContentsMargins(8, 6, 8, 6);
    top->setSpacing(10);
    top->addWidget(BtnClear);
    top->addWidget(EdtSendStr, 1);
    top->addWidget(BtnSend);
    top->addWidget(CbStxEtx);
    top->addWidget(CbHex);
    top->addWidget(CbTime);
    top->addWidget(BtnSaveLog);

    MemoRx = new QPlainTextEdit(this);
    MemoRx->setObjectName(QStringLiteral("MemoRx"));
    MemoRx->setReadOnly(true);
    MemoRx->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoRx->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoRx->setFocusPolicy(Qt::ClickFocus); // not a Tab stop
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(14);
    MemoRx->setFont(mono);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(Panel1);
    main->addWidget(MemoRx, 1);

    connect(BtnClear, &QPushButton::clicked, this, &TerminalPage::BtnClearClick);
    connect(BtnSend, &QPushButton::clicked, this, &TerminalPage::BtnSendClick);
    connect(EdtSendStr, &QLineEdit::returnPressed, this, &TerminalPage::EdtSendStrKeyPress);
    connect(CbStxEtx, &QCheckBox::clicked, this, &TerminalPage::CbStxEtxClick);
    for (QCheckBox *box : {CbHex, CbTime})
        connect(box, &QCheckBox::toggled, this, [this] {
            RedrawLines();
            EdtSendStr->setFocus();
        });
    connect(BtnSaveLog, &QPushButton::clicked, this, &TerminalPage::BtnSaveLogClick);
    EdtSendStr->installEventFilter(this);
}

void TerminalPage::SetHistory(const QStringList &History)
{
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
    const qsizetype pos = m_historyPos + Step;
    if (pos < 0 || pos > m_history.size())
        return;
    m_historyPos = pos;
    // Past the newest the field is empty again.
    EdtSendStr->setText(pos < m_history.size() ? m_history[pos] : QString());
}

bool TerminalPage::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == EdtSendStr && Event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(Event)->key()) {
        case Qt::Key_Up:
            WalkHistory(-1);
            return true;
        case Qt::Key_Down:
            WalkHistory(+1);
            return true;
        case Qt::Key_Escape:
            EdtSendStr->clear();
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
    if (CbHex->isChecked()) {
        // The bytes of the command or reply, without the ">>>" of a send.
        const QByteArray bytes = Text.startsWith(">>>") ? Text.mid(3) : Text;
        QString text;
        for (const char c : Text)
            text += uchar(c) < 0x20 || uchar(c) == 0x7f ? QLatin1Char('.') : QLatin1Char(c);
        line = text.leftJustified(24) + QStringLiteral("  ") +
               QString::fromLatin1(bytes.toHex(' ').toUpper());
    }
    if (CbTime->isChecked())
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
    if (!ok && ReportError)
        ReportError(error);
    return ok;
}

void TerminalPage::BtnSaveLogClick()
{
    const QString file = ChooseLogFile ? ChooseLogFile() : QString();
    if (!file.isEmpty())
        SaveLog(file);
    EdtSendStr->setFocus();
}

int TerminalPage::LineCount() const
{
    return MemoRx->document()->isEmpty() ? 0 : MemoRx->document()->blockCount();
}

QStringList TerminalPage::Lines() const
{
    QStringList out;
    if (LineCount() == 0)
        return out;
    for (QTextBlock b = MemoRx->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

void TerminalPage::ShowTraffic(const QByteArray &Text)
{
    if (IsPageShown && !IsPageShown())
        return;
    if (LineCount() > MaxLines) {
        // One edit, drawn once.
        MemoRx->setUpdatesEnabled(false);
        QTextCursor c(MemoRx->document());
        c.movePosition(QTextCursor::Start);
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, DropLines);
        c.removeSelectedText();
        MemoRx->setUpdatesEnabled(true);
        m_rawLines.remove(0, qMin<qsizetype>(DropLines, m_rawLines.size()));
    }
    const QTime now = QTime::currentTime();
    m_rawLines.append({Text, now});
    MemoRx->appendPlainText(FormatLine(Text, now));
}

void TerminalPage::RedrawLines()
{
    QStringList lines;
    lines.reserve(m_rawLines.size());
    for (const RawLine &line : std::as_const(m_rawLines))
        lines << FormatLine(line.Text, line.At);
    MemoRx->setPlainText(lines.join(QLatin1Char('\n')));
    MemoRx->moveCursor(QTextCursor::End);
    MemoRx->ensureCursorVisible();
}

void TerminalPage::Send()
{
    const QString text = EdtSendStr->text();
    if (SendCommand)
        SendCommand(text.toLatin1(), CbStxEtx->isChecked());
    if (!text.isEmpty() && (m_history.isEmpty() || m_history.constLast() != text)) {
        m_history << text;
        if (m_history.size() > MaxHistory)
            m_history.removeFirst();
        if (HistoryChanged)
            HistoryChanged(StorableHistory(m_history));
    }
    m_historyPos = m_history.size();
}

void TerminalPage::BtnSendClick()
{
    Send();
    EdtSendStr->setFocus();
    // The next command typed replaces this one; Enter sends it again.
    EdtSendStr->selectAll();
}

void TerminalPage::EdtSendStrKeyPress()
{
    Send();
    BtnSend->setFocus();
    EdtSendStr->setFocus();
    EdtSendStr->selectAll();
}

void TerminalPage::BtnClearClick()
{
    MemoRx->clear();
    m_rawLines.clear();
    EdtSendStr->setFocus();
}

void TerminalPage::CbStxEtxClick() { EdtSendStr->setFocus(); }
