// The mimic with its live display and keys: the face picture (BMP or JPEG)
// stretched over the control, the display drawn by a SegmentDisplay from the display
// map, and the keys of the key map. Every size change reads the face and both
// maps again. A file that cannot be read is reported once, naming the file,
// and the control goes on with what it has.
#pragma once

#include "mimic/PanelKeys.h"
#include "mimic/PanelPicture.h"
#include "mimic/SegmentDisplay.h"

#include <QColor>
#include <QString>
#include <functional>

class UserInteraction;

// Colour of lit segments that the main window gives both of its mimics.
inline QColor MainWindowSegmentOnColor()
{
    return QColor(208, 255, 0);
}

// "Image format not recognised", naming the picture file and the folder it
// was looked for in.
QString UnknownImageFormatText(const QString &FileName);

// The segment text that lights (AllOn) or darkens every segment of a display
// with SegmentCount segments: SegmentCount div 4 "F" or "0" characters.
QByteArray BlankSegmentsText(int SegmentCount, bool AllOn);

class FrontPanel : public PanelPicture
{
    Q_OBJECT

public:
    // A 100 x 100 control whose display rectangle covers it, with black
    // segments and no files.
    explicit FrontPanel(QWidget *Parent = nullptr);
    ~FrontPanel() override;

    // Face picture (".bmp" or ".jpg", by extension, any case), display map and
    // key map; an empty map name means no display or no keys. Setting files
    // sets up the face at once on a visible control, otherwise when it is shown.
    void SetBackgroundFile(const QString &FileName);
    void SetLCDFile(const QString &FileName);
    void SetKeyFile(const QString &FileName);
    void SetFiles(const QString &Background, const QString &LCDFile, const QString &KeyFile);
    const QString &BackgroundFile() const { return m_backgroundFile; }
    const QString &LCDFile() const { return m_lcdFile; }
    const QString &KeyFile() const { return m_keyFile; }

    // Where errors go (ShowError); not owned. Without one they go to qWarning.
    void SetUserInteraction(UserInteraction *Ui) { m_ui = Ui; }

    SegmentDisplay &LCD() { return m_lcd; }
    PanelKeys &Buttons() { return m_buttons; }

    // What a size change does: the picture takes the control's size, then
    // RedrawFace and UpdateDisplay. Nothing without a face picture file.
    void Reload();
    // Draws the face, loads the display map, keeps the face under the display
    // rectangle, loads the key map and draws the display.
    void RedrawFace();
    void LoadDisplayMap();
    // Draws the display with the present segment states (after a front-panel
    // reply, after blanking, and once a second).
    void UpdateDisplay() override;

    // Segment states; they show at the next UpdateDisplay.
    void SetSegmentsFromHex(const QByteArray &Text) { m_lcd.SetSegmentsFromHex(Text); }
    void SetSegmentsFromHex(const char *Text) { m_lcd.SetSegmentsFromHex(Text); }
    void SetSegmentsFromHex(const QString &Text) { m_lcd.SetSegmentsFromHex(Text); }
    void BlankDisplay(bool AllOn) { m_lcd.SetSegmentsFromHex(BlankSegmentsText(SegmentCount(), AllOn)); }
    int SegmentCount() const { return m_lcd.SegmentCount(); }
    void SetSegmentOnColor(const QColor &Colour) { m_lcd.SetSegmentOnColor(Colour); }

    // Releases a key held LongPressMs or longer; the owner calls it from its
    // 10 ms tick. The clock can be replaced for tests.
    void AutoReleaseTick() { m_buttons.AutoRelease(LongPressMs); }
    void SetClock(std::function<qint64()> Clock) { m_buttons.SetClock(std::move(Clock)); }

signals:
    // A key was released; LongPress when it was held LongPressMs or longer.
    // FormatKeyCommand turns it into the key command.
    void keyPressed(int Key, bool LongPress);
    void keyDown(int Key);
    void keyUp(int Key);

protected:
    void resizeEvent(QResizeEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    enum Source { FaceSource, DisplaySource, KeySource, SourceCount };
    void Failed(Source From, const QString &Text);
    void Succeeded(Source From) { m_pending[From].clear(); m_reported[From].clear(); }
    void ReportPending();
    void FilesChanged();

    SegmentDisplay m_lcd;
    PanelKeys m_buttons;
    QString m_backgroundFile;
    QString m_lcdFile;
    QString m_keyFile;
    UserInteraction *m_ui = nullptr;
    // The face was set up by the last RedrawFace, so the display may be drawn.
    bool m_faceReady = false;
    // Error of each source found by the present redraw, and the one last shown:
    // a failure is shown once, not at every size change, until it clears.
    QString m_pending[SourceCount];
    QString m_reported[SourceCount];
    int m_redrawDepth = 0;
    // Files changed while the control was hidden: set up the face when shown.
    bool m_needsReload = false;
};
