// What the Display and Calibration pages share about their mimics: the face's
// proportion, the making of a mimic, the channel's view of its LCD, and the
// mimics' file errors.
#pragma once

#include "channel/CommandChannel.h"
#include "config/UserInteraction.h"

#include <QObject>
#include <QSet>
#include <QStringList>

class QWidget;
class FrontPanel;

// The front-panel mimic keeps the proportion 140 : 65 (width : height).
constexpr int MimicRatioWidth = 140;
constexpr int MimicRatioHeight = 65;
constexpr int MimicHeightFor(int Width)
{
    return Width * MimicRatioHeight / MimicRatioWidth;
}

// A mimic for a page: named, reporting its file errors to Errors, with the
// window's segment colour and a display rectangle over the whole control.
FrontPanel *CreatePageMimic(QWidget *Parent, const QString &Name, UserInteraction *Errors);

// A mimic's LCD as the command channel sees it: segment states from the
// front-panel replies, blanking, and redrawing the display.
class MimicLcd : public LcdSink
{
public:
    explicit MimicLcd(FrontPanel *Mimic) : m_mimic(Mimic) {}
    int SegmentCount() const override;
    void SetSegmentsFromHex(const QByteArray &Hex) override;
    void Redraw() override;

private:
    FrontPanel *m_mimic; // a child of the window, which outlives the channel
};

// The file errors of both mimics. They read the same face picture and display
// map, and each reports a failure again at its own first set-up, so every
// text reaches the person once per run. The box opens after the resize or
// show that found the error, never inside it.
class MimicErrorReporter : public UserInteraction
{
public:
    MimicErrorReporter(UserInteraction &Ui, QObject *Context) : m_ui(Ui), m_context(Context) {}

    void ShowError(const QString &Text) override;
    void ShowMessage(const QString &Text) override { m_ui.ShowMessage(Text); }
    void ShowWarning(const QString &Text) override { m_ui.ShowWarning(Text); }
    bool AskYesNo(const QString &) override { return false; }
    std::optional<QByteArray> AskPasscode() override { return std::nullopt; }
    std::optional<QString> ChooseFile(bool, const QString &, const QString &,
                                      const QString &) override
    {
        return std::nullopt;
    }

private:
    void Flush();

    UserInteraction &m_ui;
    QObject *m_context;
    QSet<QString> m_shown;
    QStringList m_queued;
};
