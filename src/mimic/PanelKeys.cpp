/*
 * Turns mouse presses on the face into key events. LoadKeyMap reads a key map and scales it to the
 * control. MouseDown finds the key under the pointer, records the press time and XORs the key's
 * pixels. MouseUp, or AutoRelease after a long hold, XORs them back and emits keyUp and then
 * keyPressed with the time held. The pixel runs of each key are built only when needed and again
 * when the picture's size or stride changes.
 */
#include "mimic/PanelKeys.h"

#include "mimic/PanelPicture.h"

#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <climits>

QByteArray FormatKeyCommand(int Key, bool LongPress)
{
    // Key 0 gives "FPL1"; a long press of key 2 gives "FPL3,1".
    QByteArray command = "FPL" + QByteArray::number(Key + 1);
    if (LongPress)
        command += ",1";
    return command;
}

qint64 SteadyClockMs()
{
    // The timer starts at the first call, so every later reading counts from that moment.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

void PanelKeys::Unload()
{
    m_loaded = false;
    m_pressedKey = NoKey;
    m_runsValid = false;
}

void PanelKeys::LoadKeyMap(const QString &FileName, PanelPicture *Control)
{
    // Unload runs before the empty-name check, so an empty name still leaves the handler with no
    // keys and no held key.
    Unload();
    if (FileName.isEmpty())
        return;
    m_image = Control;
    if (Control)
        Control->SetMouseTarget(this);

    // When LoadFromFile throws, m_loaded stays false from the Unload above.
    PanelMap source;
    source.LoadFromFile(FileName);
    m_keyMap.ScaleFrom(source, Control ? Control->width() : source.Width(),
                      Control ? Control->height() : source.Height());
    m_loaded = true;
}

void PanelKeys::ToggleHighlight(int Key, const QRect *Clip)
{
    if (!m_image)
        return;
    QImage &picture = m_image->Picture();
    if (picture.isNull() || picture.depth() != 32)
        return;
    if (!m_runsValid || m_runsPicture != picture.size() || m_runsStride != picture.bytesPerLine()) {
        m_runs.Build(m_keyMap, picture.width(), picture.height(), int(picture.bytesPerLine() / 4));
        m_runsValid = true;
        m_runsPicture = picture.size();
        m_runsStride = picture.bytesPerLine();
    }
    if (Key >= m_runs.ElementCount())
        return;
    quint32 *pixels = reinterpret_cast<quint32 *>(picture.bits());
    const quint32 stride = quint32(m_runsStride / 4);
    const QRect clip = Clip ? *Clip & picture.rect() : picture.rect();
    if (clip.isEmpty())
        return;
    for (const ElementRuns::Run *r = m_runs.Begin(Key); r != m_runs.End(Key); ++r) {
        quint32 first = r->Offset;
        quint32 last = r->Offset + r->Length; // one past
        // A run never crosses a row, so the row of its first pixel holds the whole run. With a
        // stride of 100, a run at Offset 250 of length 30 and clip columns 60 to 69 becomes pixels
        // 260 to 269.
        if (Clip) {
            const int y = int(first / stride);
            if (y < clip.top() || y > clip.bottom())
                continue;
            const quint32 row = quint32(y) * stride;
            first = std::max(first, row + quint32(clip.left()));
            last = std::min(last, row + quint32(clip.right()) + 1);
        }
        for (quint32 *p = pixels + first, *end = pixels + last; p < end; ++p)
            *p ^= HighlightXor;
    }
    m_image->update(clip);
}

void PanelKeys::RestoreHighlight(const QRect &Drawn)
{
    if (m_loaded && m_pressedKey >= 0)
        ToggleHighlight(m_pressedKey, &Drawn);
}

void PanelKeys::MouseDown(int x, int y)
{
    if (!m_loaded)
        return;
    // A pixel outside the map gives Count, which the check below turns away.
    const int key = m_keyMap.CellOrNone(x, y);
    // A second press while a key is held releases that key first.
    if (m_pressedKey >= 0) {
        MouseUp();
        // The release's handlers may have run a nested event loop in which the
        // face was set up again.
        if (!m_loaded)
            return;
    }
    if (key >= m_keyMap.Count())
        return;
    m_pressedKey = key;
    m_pressTime = Now();
    ToggleHighlight(key);
    emit keyDown(key);
}

void PanelKeys::MouseUp()
{
    if (!m_loaded || m_pressedKey < 0)
        return;
    ToggleHighlight(m_pressedKey);
    const int key = m_pressedKey;
    m_pressedKey = NoKey;
    // A clock that steps backwards gives 0, and a very long hold is capped at INT_MAX.
    const int duration = int(std::clamp<qint64>(Now() - m_pressTime, 0, INT_MAX));
    emit keyUp(key);
    emit keyPressed(key, duration);
}

void PanelKeys::AutoRelease(int MaximumMs)
{
    // With no key held, MouseUp returns at once, so an old m_pressTime does no harm.
    if (Now() - m_pressTime >= MaximumMs)
        MouseUp();
}
