#include "mimic/moxButton2.h"

#include "mimic/moxMimic2.h"

#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <climits>

QByteArray FormatKeyCommand(int Key, bool LongPress)
{
    QByteArray command = "FPL" + QByteArray::number(Key + 1);
    if (LongPress)
        command += ",1";
    return command;
}

qint64 SteadyClockMs()
{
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

void TMoxLCDButtons::ToggleHighlight(int Key)
{
    if (!FImage)
        return;
    QImage &picture = FImage->Picture();
    if (picture.isNull() || picture.depth() != 32)
        return;
    if (!FRunsValid || FRunsPicture != picture.size() || FRunsStride != picture.bytesPerLine()) {
        FRuns.Build(FKeyMap, picture.width(), picture.height(), int(picture.bytesPerLine() / 4));
        FRunsValid = true;
        FRunsPicture = picture.size();
        FRunsStride = picture.bytesPerLine();
    }
    if (Key >= FRuns.ElementCount())
        return;
    quint32 *pixels = reinterpret_cast<quint32 *>(picture.bits());
    for (const ElementRuns::Run *r = FRuns.Begin(Key); r != FRuns.End(Key); ++r)
        for (quint32 *p = pixels + r->Offset, *end = p + r->Length; p != end; ++p)
            *p ^= HighlightXor;
    FImage->update();
}

void TMoxLCDButtons::MouseDown(int x, int y)
{
    if (!FLoaded)
        return;
    const int key = FKeyMap.CellOrNone(x, y);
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
