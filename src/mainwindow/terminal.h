// The Test page of the main window (TSTest): a small terminal for the
// indicator's command protocol. The person types any command and sends it,
// with or without STX/ETX framing; MemoRx shows every command sent and every
// reply line received while the page is shown.
#pragma once

#include <QByteArray>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TTerminalPage : public QWidget
{
    Q_OBJECT
public:
    // MemoRx keeps at most about this many lines: above it the oldest
    // DropLines go before a line is added.
    static constexpr int MaxLines = 500;
    static constexpr int DropLines = 10;

    explicit TTerminalPage(QWidget *Parent = nullptr);

    // The channel's SendCommand (text, with STX/ETX).
    std::function<void(const QByteArray &, bool)> SendCommand;
    // True while this page is the page shown in the main window.
    std::function<bool()> IsPageShown;

    // Adds Text as the last line of MemoRx, only while the page is shown.
    void ShowTraffic(const QByteArray &Text);
    // The number of lines MemoRx holds.
    int LineCount() const;
    QStringList Lines() const;

    void BtnSendClick();
    void EdtSendStrKeyPress();
    void BtnClearClick();
    void CbStxEtxClick();

    QWidget *Panel1;
    QPushButton *BtnClear;
    QLineEdit *EdtSendStr;
    QPushButton *BtnSend;
    QCheckBox *CbStxEtx;
    QPlainTextEdit *MemoRx;

private:
    void Send();
};
