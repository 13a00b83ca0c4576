// The keys of the mimic: a key map tells which key each pixel of the face
// belongs to; a mouse button pressed on a key holds it (highlighted by an XOR of
// its pixels) until the button is released or the long press releases it.
#pragma once

#include "mimic/PanelMap.h"

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <QSize>
#include <functional>

class PanelPicture;

// A key held this long or longer is a long press.
constexpr int LongPressMs = 2000;
inline bool IsLongPress(int DurationMs)
{
    return DurationMs >= LongPressMs;
}

// The command that presses key Key (numbered from 0 as in the key map) on the
// indicator, which numbers its keys from 1: "FPL<Key+1>", or "FPL<Key+1>,1"
// for a long press. The channel adds the terminating ";".
QByteArray FormatKeyCommand(int Key, bool LongPress);

// Milliseconds from a steady clock; the key handler's default clock.
qint64 SteadyClockMs();

class PanelKeys : public QObject
{
    Q_OBJECT
public:
    static constexpr int NoKey = -1;
    // XOR applied to a held key's pixels (each of red, green and blue XOR 0x44).
    static constexpr quint32 HighlightXor = 0x444444;

    // Forgets any key map and held key, then reads FileName and rescales it to
    // Control's size. An empty name leaves the handler without keys. Control's
    // mouse-button events come here from now on. Throws MimicFileError (naming
    // the file) when the map cannot be read; the handler then has no keys.
    void LoadKeyMap(const QString &FileName, PanelPicture *Control);
    // No keys and no key held (the face could not be set up).
    void Unload();

    // A mouse button went down at (x, y) of the control / any button came up.
    void MouseDown(int x, int y);
    void MouseUp();
    // Releases the held key once it has been held MaximumMs or longer; called
    // from the owner's 10 ms tick.
    void AutoRelease(int MaximumMs);
    // The control's picture was drawn anew inside Drawn (the live display is
    // drawn over the face from a saved copy): a held key is highlighted there
    // again, so that it stays highlighted until it is released.
    void RestoreHighlight(const QRect &Drawn);

    bool Loaded() const { return m_loaded; }
    int PressedKey() const { return m_pressedKey; }
    qint64 PressTime() const { return m_pressTime; }
    const PanelMap &KeyMap() const { return m_keyMap; }
    PanelPicture *Image() const { return m_image; }

    // The clock PressTime and durations are taken from, in milliseconds.
    void SetClock(std::function<qint64()> Clock) { m_clock = std::move(Clock); }

signals:
    void keyDown(int Key);
    void keyUp(int Key);
    // Emitted after keyUp, with how long the key was held.
    void keyPressed(int Key, int DurationMs);

private:
    qint64 Now() const { return m_clock ? m_clock() : SteadyClockMs(); }
    // XORs the key's pixels, only those inside Clip when one is given.
    void ToggleHighlight(int Key, const QRect *Clip = nullptr);

    PanelMap m_keyMap;
    PanelPicture *m_image = nullptr;
    bool m_loaded = false;
    int m_pressedKey = NoKey;
    qint64 m_pressTime = 0;
    std::function<qint64()> m_clock;

    // Runs of each key's pixels in the control's picture, built at the first
    // press after the key map or the picture's geometry changed.
    ElementRuns m_runs;
    bool m_runsValid = false;
    QSize m_runsPicture;
    qsizetype m_runsStride = 0;
};
