#include "mimic/FrontPanel.h"

#include "config/FileIo.h"
#include "config/UserInteraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QResizeEvent>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Shown where the face picture cannot be read, so the display still stands out.
const QColor NoFaceColour(48, 48, 48);

QString PictureError(const QString &FileName, const QString &Reason)
{
    const QString shown = QDir::toNativeSeparators(FileName);
    if (!QFileInfo::exists(FileName))
        return QStringLiteral("Cannot open file \"%1\": the file does not exist").arg(shown);
    return QStringLiteral("Cannot read picture \"%1\": %2").arg(shown, Reason);
}

// The face picture stands on a light backdrop with the housing's shadow on
// it; in a dark window that backdrop shows as a white border. Puts the face on
// Background instead: the backdrop reached from the picture's edge (each row's
// backdrop being its lighter edge pixel), darkened by the shadow or not, gets
// Background darkened alike. The housing (darker than any shadow, or of
// another hue) stops the fill.
QImage FaceOnBackground(const QImage &Face, const QColor &Background)
{
    QImage out = Face.convertToFormat(QImage::Format_RGB32);
    const int w = out.width();
    const int h = out.height();
    if (w < 2 || h < 2)
        return out;
    const auto at = [&out](int x, int y) { return reinterpret_cast<QRgb *>(out.scanLine(y))[x]; };
    std::vector<QRgb> paper(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        paper[size_t(y)] = qGray(at(0, y)) >= qGray(at(w - 1, y)) ? at(0, y) : at(w - 1, y);
    // The share of the backdrop's light that a pixel keeps, or -1 when it is
    // not the backdrop under a shadow.
    const auto kept = [&](int x, int y) {
        const QRgb p = at(x, y);
        const QRgb q = paper[size_t(y)];
        const double k = std::min(1.0, qGray(p) / std::max(1.0, double(qGray(q))));
        if (qGray(p) > qGray(q) + 8 || k < 0.3)
            return -1.0;
        const int r = qRed(q), g = qGreen(q), b = qBlue(q);
        if (std::abs(qRed(p) - r * k) > 10 || std::abs(qGreen(p) - g * k) > 10 || std::abs(qBlue(p) - b * k) > 10)
            return -1.0;
        return k;
    };
    std::vector<double> share(size_t(w) * size_t(h), -2.0); // -2: not looked at
    std::vector<QPoint> todo;
    const auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        double &s = share[size_t(y) * size_t(w) + size_t(x)];
        if (s != -2.0)
            return;
        s = kept(x, y);
        if (s >= 0)
            todo.push_back(QPoint(x, y));
    };
    for (int x = 0; x < w; ++x) {
        visit(x, 0);
        visit(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        visit(0, y);
        visit(w - 1, y);
    }
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        visit(p.x() + 1, p.y());
        visit(p.x() - 1, p.y());
        visit(p.x(), p.y() + 1);
        visit(p.x(), p.y() - 1);
    }
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double k = share[size_t(y) * size_t(w) + size_t(x)];
            if (k >= 0)
                line[x] = qRgb(int(Background.red() * k + 0.5), int(Background.green() * k + 0.5),
                               int(Background.blue() * k + 0.5));
        }
    }
    return out;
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
    return QByteArray(std::max(SegmentCount, 0) / 4, AllOn ? 'F' : '0');
}

FrontPanel::FrontPanel(QWidget *Parent)
    : PanelPicture(Parent)
{
    SetLCDWidth(1000);
    SetLCDHeight(1000);
    m_lcd.SetSegmentOnColor(QColor(0, 0, 0));
    connect(&m_buttons, &PanelKeys::keyDown, this, &FrontPanel::keyDown);
    connect(&m_buttons, &PanelKeys::keyUp, this, &FrontPanel::keyUp);
    connect(&m_buttons, &PanelKeys::keyPressed, this,
            [this](int Key, int DurationMs) { emit keyPressed(Key, IsLongPress(DurationMs)); });
}

FrontPanel::~FrontPanel()
{
    SetMouseTarget(nullptr);
}

void FrontPanel::SetBackgroundFile(const QString &FileName)
{
    m_backgroundFile = FileName;
    FilesChanged();
}

void FrontPanel::SetLCDFile(const QString &FileName)
{
    m_lcdFile = FileName;
    FilesChanged();
}

void FrontPanel::SetKeyFile(const QString &FileName)
{
    m_keyFile = FileName;
    FilesChanged();
}

void FrontPanel::SetFiles(const QString &Background, const QString &LCDFile,
                             const QString &KeyFile)
{
    m_backgroundFile = Background;
    m_lcdFile = LCDFile;
    m_keyFile = KeyFile;
    FilesChanged();
}

void FrontPanel::FilesChanged()
{
    for (QString &reported : m_reported)
        reported.clear();
    if (m_keyFile.isEmpty())
        m_buttons.Unload();
    m_needsReload = true;
    if (isVisible())
        Reload();
}

void FrontPanel::resizeEvent(QResizeEvent *Event)
{
    PanelPicture::resizeEvent(Event);
    Reload();
}

void FrontPanel::showEvent(QShowEvent *Event)
{
    PanelPicture::showEvent(Event);
    if (m_needsReload)
        Reload();
}

void FrontPanel::Reload()
{
    m_needsReload = false;
    if (m_backgroundFile.isEmpty())
        return;
    m_picture = QImage(size(), QImage::Format_RGB32);
    m_picture.fill(NoFaceColour);
    // RedrawFace ends by drawing the display, which is all a size change
    // still has to do.
    RedrawFace();
}

void FrontPanel::RedrawFace()
{
    if (m_backgroundFile.isEmpty())
        return;
    ++m_redrawDepth;
    m_faceReady = false;
    ClearFace();
    if (m_picture.size() != size() || m_picture.format() != QImage::Format_RGB32) {
        m_picture = QImage(size(), QImage::Format_RGB32);
        m_picture.fill(NoFaceColour);
    }

    const QString extension = "." + QFileInfo(m_backgroundFile).suffix().toUpper();
    const char *format = extension == ".BMP" ? "BMP" : extension == ".JPG" ? "JPG" : nullptr;
    if (!format) {
        // No display and no keys until a redraw with a picture that can be read.
        m_buttons.Unload();
        m_picture.fill(NoFaceColour);
        Failed(FaceSource, UnknownImageFormatText(m_backgroundFile));
    } else {
        // Only a regular file: a FIFO of that name would block the program here.
        QFile file(m_backgroundFile);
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
            // A dark window has no light border around the face.
            const QColor window = palette().color(QPalette::Window);
            if (window.lightness() < 128)
                face = FaceOnBackground(face, window);
            // (A collapsed control has nothing to paint on.)
            SetFace(face);
        } else {
            // Without its picture the face stays plain; display and keys still work.
            m_picture.fill(NoFaceColour);
            Failed(FaceSource, PictureError(m_backgroundFile, reason));
        }

        LoadDisplayMap();
        const QRect display = DisplayRect();
        m_lcd.CaptureBackground(display.x(), display.y(), display.width(), display.height(),
                               m_picture);
        if (m_keyFile.isEmpty()) {
            m_buttons.Unload();
        } else {
            try {
                m_buttons.LoadKeyMap(m_keyFile, this);
                Succeeded(KeySource);
            } catch (const MimicFileError &e) {
                Failed(KeySource, e.Text());
            }
        }
        m_faceReady = true;
        if (!m_lcdFile.isEmpty())
            UpdateDisplay();
    }

    update();
    --m_redrawDepth;
    ReportPending();
}

void FrontPanel::LoadDisplayMap()
{
    if (m_lcdFile.isEmpty())
        return;
    const QRect display = DisplayRect();
    try {
        m_lcd.Load(display.width(), display.height(), m_lcdFile);
        Succeeded(DisplaySource);
    } catch (const MimicFileError &e) {
        Failed(DisplaySource, e.Text());
    }
    ReportPending();
}

void FrontPanel::UpdateDisplay()
{
    if (m_lcdFile.isEmpty() || !m_faceReady)
        return;
    const QRect display = DisplayRect();
    try {
        m_lcd.Draw(display.x(), display.y(), display.width(), display.height(), m_picture);
    } catch (const MimicFileError &e) {
        Failed(DisplaySource, e.Text());
    }
    m_buttons.RestoreHighlight(display);
    update(display);
    ReportPending();
}

void FrontPanel::Failed(Source From, const QString &Text)
{
    m_pending[From] = Text;
}

void FrontPanel::ReportPending()
{
    // Inside RedrawFace the errors wait until the face is fully set up, so a
    // message box's event loop never sees a half-built mimic.
    if (m_redrawDepth > 0)
        return;
    for (int s = 0; s < SourceCount; ++s) {
        const QString text = std::exchange(m_pending[s], QString());
        if (text.isEmpty() || text == m_reported[s])
            continue;
        m_reported[s] = text;
        if (m_ui)
            m_ui->ShowError(text);
        else
            qWarning().noquote() << text;
    }
}
