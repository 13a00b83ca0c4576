/*
 * Builds the mimic from three files: a face picture, a display map and a key map, all scaled to
 * the control's present size. Setting a file marks the mimic for reload. Reload then runs at once
 * if the control is visible, otherwise on the next show, and again on each resize. RedrawFace
 * draws the face, loads the display map, saves the face under the display, loads the key map and
 * then draws the display. Load errors are kept per source and shown by ReportPending once the
 * redraw ends; each distinct text is shown only once until the files change.
 */
#include "mimic/moxMimicDisp.h"

#include "config/FileIo.h"
#include "link/UserInteraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QResizeEvent>
#include <QtDebug>
#include <algorithm>

namespace {

// Shown where the face picture cannot be read, so the display still stands out.
const QColor NoFaceColour(48, 48, 48);

QString PictureError(const QString &FileName, const QString &Reason)
{
    const QString shown = QDir::toNativeSeparators(FileName);
    // A missing file is reported as missing rather than with the reader's reason.
    if (!QFileInfo::exists(FileName))
        return QStringLiteral("Cannot open file \"%1\": the file does not exist").arg(shown);
    return QStringLiteral("Cannot read picture \"%1\": %2").arg(shown, Reason);
}

} // namespace

QString UnknownImageFormatText(const QString &FileName)
{
    const QFileInfo info(FileName);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    const QString name = info.fileName();
    if (name.isEmpty())
        return QStringLiteral("Image format not recognised: no picture file is named; "
                              "looked in the folder \"%1\" (a .bmp or .jpg picture is needed)")
            .arg(folder);
    return QStringLiteral("Image format not recognised: \"%1\" in the folder \"%2\" "
                          "(a .bmp or .jpg picture is needed)")
        .arg(name, folder);
}

QByteArray BlankSegmentsText(int SegmentCount, bool AllOn)
{
    // Each character sets four segments: 'F' all on, '0' all off. Example: 30 segments give 7
    // characters, covering segments 0 to 27; negative counts give none.
    return QByteArray(std::max(SegmentCount, 0) / 4, AllOn ? 'F' : '0');
}

TMoxMimicDisp::TMoxMimicDisp(QWidget *Parent)
    : TMoxMimic(Parent)
{
    // Width and height of 1000 thousandths make the display rectangle the whole control by
    // default.
    SetLCDWidth(1000);
    SetLCDHeight(1000);
    FLCD.SegmentOnColor = QColor(0, 0, 0);
    FButtons.OnKeyDown = [this](int Key) { emit KeyDown(Key); };
    FButtons.OnKeyUp = [this](int Key) { emit KeyUp(Key); };
    FButtons.OnKeyPressed = [this](int Key, int DurationMs) {
        emit KeyPressed(Key, IsLongPress(DurationMs));
    };
}

TMoxMimicDisp::~TMoxMimicDisp()
{
    // FButtons is a member and is destroyed before the base widget, so the control's pointer to it
    // is cleared first.
    SetMouseTarget(nullptr);
}

void TMoxMimicDisp::SetBackgroundFile(const QString &FileName)
{
    FBackgroundFile = FileName;
    FilesChanged();
}

void TMoxMimicDisp::SetLCDFile(const QString &FileName)
{
    FLCDFile = FileName;
    FilesChanged();
}

void TMoxMimicDisp::SetKeyFile(const QString &FileName)
{
    FKeyFile = FileName;
    FilesChanged();
}

void TMoxMimicDisp::SetFiles(const QString &Background, const QString &LCDFile,
                             const QString &KeyFile)
{
    FBackgroundFile = Background;
    FLCDFile = LCDFile;
    FKeyFile = KeyFile;
    FilesChanged();
}

void TMoxMimicDisp::FilesChanged()
{
    // Errors for new files are shown again, even when the text matches one already reported.
    for (QString &reported : FReported)
        reported.clear();
    if (FKeyFile.isEmpty())
        FButtons.Unload();
    FNeedsReload = true;
    // A hidden control waits: showEvent reloads while FNeedsReload is set.
    if (isVisible())
        Reload();
}

void TMoxMimicDisp::resizeEvent(QResizeEvent *Event)
{
    TMoxMimic::resizeEvent(Event);
    Reload();
}

void TMoxMimicDisp::showEvent(QShowEvent *Event)
{
    TMoxMimic::showEvent(Event);
    if (FNeedsReload)
        Reload();
}

void TMoxMimicDisp::Reload()
{
    FNeedsReload = false;
    if (FBackgroundFile.isEmpty())
        return;
    FPicture = QImage(size(), QImage::Format_RGB32);
    FPicture.fill(NoFaceColour);
    // RedrawFace ends by drawing the display, which is all a size change
    // still has to do.
    RedrawFace();
}

void TMoxMimicDisp::RedrawFace()
{
    if (FBackgroundFile.isEmpty())
        return;
    // The depth makes ReportPending wait until the redraw ends. FFaceReady stays false meanwhile,
    // so UpdateDisplay draws nothing on a half-built face.
    ++FRedrawDepth;
    FFaceReady = false;
    ClearFace();
    // A direct call may find a picture of an old size or format.
    if (FPicture.size() != size() || FPicture.format() != QImage::Format_RGB32) {
        FPicture = QImage(size(), QImage::Format_RGB32);
        FPicture.fill(NoFaceColour);
    }

    const QString extension = "." + QFileInfo(FBackgroundFile).suffix().toUpper();
    // Only .bmp and .jpg are accepted, in any letter case: "face.Jpg" reads as JPG, while
    // "face.jpeg" gives no format.
    const char *format = extension == ".BMP" ? "BMP" : extension == ".JPG" ? "JPG" : nullptr;
    if (!format) {
        // No display and no keys until a redraw with a picture that can be read.
        FButtons.Unload();
        FPicture.fill(NoFaceColour);
        Failed(FaceSource, UnknownImageFormatText(FBackgroundFile));
    } else {
        // Only a regular file: a FIFO of that name would block the program here.
        QFile file(FBackgroundFile);
        QString reason;
        QImage face;
        bool read = OpenRegularFile(file, reason);
        if (read) {
            QImageReader reader(&file, format);
            read = reader.read(&face);
            if (!read)
                reason = reader.errorString();
        }
        if (read) {
            Succeeded(FaceSource);
            // (A collapsed control has nothing to paint on.)
            SetFace(face);
        } else {
            // Without its picture the face stays plain; display and keys still work.
            FPicture.fill(NoFaceColour);
            Failed(FaceSource, PictureError(FBackgroundFile, reason));
        }

        // The background is captured after the face is drawn and before any segment, so every
        // later drawing starts from the plain face under the display.
        LoadDisplayMap();
        const QRect display = DisplayRect();
        FLCD.CaptureBackground(display.x(), display.y(), display.width(), display.height(),
                               FPicture);
        if (FKeyFile.isEmpty()) {
            FButtons.Unload();
        } else {
            try {
                FButtons.LoadKeyMap(FKeyFile, this);
                Succeeded(KeySource);
            } catch (const MimicFileError &e) {
                Failed(KeySource, e.Text());
            }
        }
        // Only from here on may UpdateDisplay draw; on the unknown-format path the flag stays
        // false.
        FFaceReady = true;
        if (!FLCDFile.isEmpty())
            UpdateDisplay();
    }

    update();
    // The depth drops before reporting, so the errors gathered during the redraw are shown now.
    --FRedrawDepth;
    ReportPending();
}

void TMoxMimicDisp::LoadDisplayMap()
{
    if (FLCDFile.isEmpty())
        return;
    const QRect display = DisplayRect();
    try {
        FLCD.Load(display.width(), display.height(), FLCDFile);
        Succeeded(DisplaySource);
    } catch (const MimicFileError &e) {
        Failed(DisplaySource, e.Text());
    }
    // Inside RedrawFace this does nothing; its errors are shown when the redraw ends.
    ReportPending();
}

void TMoxMimicDisp::UpdateDisplay()
{
    if (FLCDFile.isEmpty() || !FFaceReady)
        return;
    const QRect display = DisplayRect();
    try {
        FLCD.Draw(display.x(), display.y(), display.width(), display.height(), FPicture);
    } catch (const MimicFileError &e) {
        Failed(DisplaySource, e.Text());
    }
    // Drawing the display replaced the held key's highlight in that area; this puts it back.
    FButtons.RestoreHighlight(display);
    update(display);
    ReportPending();
}

void TMoxMimicDisp::Failed(Source From, const QString &Text)
{
    FPending[From] = Text;
}

void TMoxMimicDisp::ReportPending()
{
    // Inside RedrawFace the errors wait until the face is fully set up, so a
    // message box's event loop never sees a half-built mimic.
    if (FRedrawDepth > 0)
        return;
    for (int s = 0; s < SourceCount; ++s) {
        const QString text = std::exchange(FPending[s], QString());
        // A text already shown for this source is skipped, so repeated resizes that fail the same
        // way show no new message.
        if (text.isEmpty() || text == FReported[s])
            continue;
        FReported[s] = text;
        if (FUi)
            FUi->ShowError(text);
        else
            qWarning().noquote() << text;
    }
}
