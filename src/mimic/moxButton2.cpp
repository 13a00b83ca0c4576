/*
 * Turns mouse presses on the mimic control into key events, using a key map scaled to the control.
 * A press finds the key under the pointer, highlights its pixels by XOR and reports key down. The
 * release undoes the highlight and reports key up and the press duration. The highlight's pixel
 * runs are rebuilt whenever the picture's size or stride changes.
 */
#include "mimic/moxButton2.h"

#include "mimic/moxMimic2.h"

#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <climits>

QByteArray FormatKeyCommand(int Key, bool LongPress)
{
    // Keys count from 0 here and from 1 in the command: key 0 held long gives "FPL1,1".
    QByteArray command = "FPL" + QByteArray::number(Key + 1);
    if (LongPress)
        command += ",1";
    return command;
}

qint64 SteadyClockMs()
{
    // The timer starts once, on the first call, so results count milliseconds since then.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

void TMoxLCDButtons::Unload()
{
    FLoaded = false;
    FPressedKey = NoKey;
    FRunsValid = false;
}

void TMoxLCDButtons::LoadKeyMap(const QString &FileName, TMoxMimic *Control)
{
    // Unloading first means a read that throws below leaves no keys loaded and no key held.
    Unload();
    if (FileName.isEmpty())
        return;
    FImage = Control;
    if (Control)
        Control->SetMouseTarget(this);

    TMoxBitmap source;
    source.LoadFromFile(FileName);
    FKeyMap.ScaleFrom(source, Control ? Control->width() : source.Width(),
                      Control ? Control->height() : source.Height());
    FLoaded = true;
}

void TMoxLCDButtons::ToggleHighlight(int Key, const QRect *Clip)
{
    if (!FImage)
        return;
    QImage &picture = FImage->Picture();
    if (picture.isNull() || picture.depth() != 32)
        return;
    // Runs hold offsets into the picture's words, so any change of size or stride makes them
    // stale.
    if (!FRunsValid || FRunsPicture != picture.size() || FRunsStride != picture.bytesPerLine()) {
        FRuns.Build(FKeyMap, picture.width(), picture.height(), int(picture.bytesPerLine() / 4));
        FRunsValid = true;
        FRunsPicture = picture.size();
        FRunsStride = picture.bytesPerLine();
    }
    if (Key >= FRuns.ElementCount())
        return;
    quint32 *pixels = reinterpret_cast<quint32 *>(picture.bits());
    const quint32 stride = quint32(FRunsStride / 4);
    const QRect clip = Clip ? *Clip & picture.rect() : picture.rect();
    if (clip.isEmpty())
        return;
    for (const ElementRuns::Run *r = FRuns.Begin(Key); r != FRuns.End(Key); ++r) {
        quint32 first = r->Offset;
        quint32 last = r->Offset + r->Length; // one past
        // With a clip, each run is treated as lying in the row of its first pixel and is cut to
        // the clip's columns. Example: stride 400, Offset 1210, Length 20 gives row 3 starting at
        // 1200; clip columns 15 to 25 leave pixels 1215 to 1225.
        if (Clip) {
            const int y = int(first / stride);
            if (y < clip.top() || y > clip.bottom())
                continue;
            const quint32 row = quint32(y) * stride;
            first = std::max(first, row + quint32(clip.left()));
            last = std::min(last, row + quint32(clip.right()) + 1);
        }
        // XOR makes a second toggle restore the pixels exactly.
        for (quint32 *p = pixels + first, *end = pixels + last; p < end; ++p)
            *p ^= HighlightXor;
    }
    FImage->update(clip);
}

void TMoxLCDButtons::RestoreHighlight(const QRect &Drawn)
{
    // Redrawing the display overwrote the held key's highlight inside Drawn; toggling again within
    // Drawn reapplies it without touching pixels outside.
    if (FLoaded && FPressedKey >= 0)
        ToggleHighlight(FPressedKey, &Drawn);
}

void TMoxLCDButtons::MouseDown(int x, int y)
{
    if (!FLoaded)
        return;
    const int key = FKeyMap.CellOrNone(x, y);
    // A new press first releases the key that is still held.
    if (FPressedKey >= 0) {
        MouseUp();
        // The release's handlers may have run a nested event loop in which the
        // face was set up again.
        if (!FLoaded)
            return;
    }
    if (key >= FKeyMap.Count())
        return;
    FPressedKey = key;
    FPressTime = Now();
    ToggleHighlight(key);
    if (OnKeyDown)
        OnKeyDown(key);
}

void TMoxLCDButtons::MouseUp()
{
    if (!FLoaded || FPressedKey < 0)
        return;
    ToggleHighlight(FPressedKey);
    const int key = FPressedKey;
    // The key is cleared before the handlers run, so a handler that re-enters sees no key held.
    FPressedKey = NoKey;
    const int duration = int(std::clamp<qint64>(Now() - FPressTime, 0, INT_MAX));
    if (OnKeyUp)
        OnKeyUp(key);
    if (OnKeyPressed)
        OnKeyPressed(key, duration);
}

void TMoxLCDButtons::AutoRelease(int MaximumMs)
{
    if (Now() - FPressTime >= MaximumMs)
        MouseUp();
}
