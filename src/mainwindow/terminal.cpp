/*
 * Builds the Test page: a top row with Clear, the command line, Send and the STX/ETX box, over
 * MemoRx, a read-only, unwrapped, monospaced log. Commands leave through the SendCommand callback
 * as Latin-1 bytes, together with the box's state. Text arrives through ShowTraffic, which trims
 * the oldest lines. Every handler ends with focus on the command line, so typing can go on.
 */
#include "mainwindow/terminal.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

TTerminalPage::TTerminalPage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("TSTest"));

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

    auto *top = new QHBoxLayout(Panel1);
    top->setContentsMargins(8, 6, 8, 6);
    top->setSpacing(10);
    top->addWidget(BtnClear);
    top->addWidget(EdtSendStr, 1);
    top->addWidget(BtnSend);
    top->addWidget(CbStxEtx);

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

    connect(BtnClear, &QPushButton::clicked, this, &TTerminalPage::BtnClearClick);
    connect(BtnSend, &QPushButton::clicked, this, &TTerminalPage::BtnSendClick);
    connect(EdtSendStr, &QLineEdit::returnPressed, this, &TTerminalPage::EdtSendStrKeyPress);
    connect(CbStxEtx, &QCheckBox::clicked, this, &TTerminalPage::CbStxEtxClick);
}

int TTerminalPage::LineCount() const
{
    // An empty document still holds one block, so blockCount alone would report one line; the
    // isEmpty test makes that 0.
    return MemoRx->document()->isEmpty() ? 0 : MemoRx->document()->blockCount();
}

QStringList TTerminalPage::Lines() const
{
    QStringList out;
    if (LineCount() == 0)
        return out;
    for (QTextBlock b = MemoRx->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

void TTerminalPage::ShowTraffic(const QByteArray &Text)
{
    // With IsPageShown unset every line is shown; otherwise lines arriving while another page is
    // up are dropped, not kept for later.
    if (IsPageShown && !IsPageShown())
        return;
    // Trimming runs before the append: at 501 lines, 10 go (491) and the new line makes 492, so
    // once full MemoRx stays between 492 and 501 lines.
    if (LineCount() > MaxLines) {
        // One edit, drawn once.
        MemoRx->setUpdatesEnabled(false);
        QTextCursor c(MemoRx->document());
        c.movePosition(QTextCursor::Start);
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, DropLines);
        c.removeSelectedText();
        MemoRx->setUpdatesEnabled(true);
    }
    // fromLatin1 turns each byte into one character, so every reply byte shows whatever its value.
    MemoRx->appendPlainText(QString::fromLatin1(Text));
}

void TTerminalPage::Send()
{
    // Without a SendCommand the text is dropped silently; characters beyond Latin-1 do not survive
    // toLatin1.
    if (SendCommand)
        SendCommand(EdtSendStr->text().toLatin1(), CbStxEtx->isChecked());
}

void TTerminalPage::BtnSendClick()
{
    Send();
    EdtSendStr->setFocus();
}

void TTerminalPage::EdtSendStrKeyPress()
{
    Send();
    BtnSend->setFocus();
    EdtSendStr->setFocus();
}

void TTerminalPage::BtnClearClick()
{
    MemoRx->clear();
    EdtSendStr->setFocus();
}

void TTerminalPage::CbStxEtxClick() { EdtSendStr->setFocus(); }
