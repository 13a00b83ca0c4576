// Front-panel mimic drawing: the LCD composition that runs at every
// front-panel reply (about ten a second) and once a second, and the full face
// set-up that runs at every size change. Synthetic face and maps of realistic
// density: six 16-segment characters, points, annunciators, seven keys; and,
// when the build has drawn them, the face picture and maps that lie beside
// the viewer (BM_Real...).
#include "mimic/FrontPanel.h"
#include "mimic/SegmentDisplay.h"
#include "MimicRig.h"
#include "face_layout.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mimictest;

namespace {

// Face and maps drawn once at the size a face picture would come in.
struct Files
{
    QTemporaryDir Dir;
    Face F{1400, 650};
    Files()
    {
        const QImage face = F.Picture();
        face.save(Path("face.bmp"), "BMP");
        face.save(Path("face.jpg"), "JPG", 90);
        F.DisplayMap().Save(Path("lcd.MB2"));
        F.KeyMap().Save(Path("key.MB2"));
    }
    QString Path(const QString &Name) const { return Dir.filePath(Name); }
};

Files &Shared()
{
    static Files files;
    return files;
}

// Two readings the display alternates between, as a changing weight does.
const QByteArray Readings[2] = {"0000C8C01E2122200000000000000000",
                                "00001E21C8C0222000001E2100000000"};

void BM_LcdDraw(benchmark::State &State)
{
    const int w = int(State.range(0)), h = int(State.range(1));
    QImage canvas = Shared().F.Picture().scaled(w, h).convertToFormat(QImage::Format_RGB32);
    SegmentDisplay lcd;
    lcd.SetSegmentOnColor(MainWindowSegmentOnColor());
    if (State.range(2))
        lcd.SetSegmentOffColor(QColor(40, 48, 42));
    lcd.Load(w, h, Shared().Path("lcd.MB2"));
    lcd.CaptureBackground(0, 0, w, h, canvas);
    int i = 0;
    for (auto _ : State) {
        lcd.SetSegmentsFromHex(Readings[i++ & 1]);
        lcd.Draw(0, 0, w, h, canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    State.SetLabel(State.range(2) ? "with off colour" : "off colour none");
}
BENCHMARK(BM_LcdDraw)
    ->Args({1017, 472, 0})
    ->Args({1920, 892, 0})
    ->Args({1920, 892, 1})
    ->Unit(benchmark::kMillisecond);

// Everything a size change does: picture resized, face read and stretched,
// both maps read and rescaled, background kept, key map, display drawn.
void BM_RedrawFaceAfterResize(benchmark::State &State)
{
    const int w = int(State.range(0)), h = int(State.range(1));
    const bool jpeg = State.range(2) != 0;
    FrontPanel mimic;
    mimic.SetSegmentOnColor(MainWindowSegmentOnColor());
    mimic.SetFiles(Shared().Path(jpeg ? "face.jpg" : "face.bmp"), Shared().Path("lcd.MB2"),
                   Shared().Path("key.MB2"));
    mimic.resize(w, h);
    mimic.show();
    int i = 0;
    for (auto _ : State) {
        mimic.resize(w + (++i & 1), h); // a real size change every time
        benchmark::DoNotOptimize(mimic.Picture().constBits());
    }
    State.SetLabel(jpeg ? "JPEG face" : "BMP face");
}
BENCHMARK(BM_RedrawFaceAfterResize)
    ->Args({1017, 472, 0})
    ->Args({1017, 472, 1})
    ->Args({1920, 892, 0})
    ->Args({1920, 892, 1})
    ->Unit(benchmark::kMillisecond);

// Reading one map file and rescaling it, the part of a size change the maps take.
void BM_MapLoadAndScale(benchmark::State &State)
{
    const int w = int(State.range(0)), h = int(State.range(1));
    for (auto _ : State) {
        PanelMap source;
        source.LoadFromFile(Shared().Path("lcd.MB2"));
        PanelMap scaled;
        scaled.ScaleFrom(source, w, h);
        benchmark::DoNotOptimize(scaled.Column(0));
    }
}
BENCHMARK(BM_MapLoadAndScale)->Args({1017, 472})->Args({1920, 892})->Unit(benchmark::kMillisecond);

// ---- The face and maps that the build puts beside the viewer.

QString RealPath(const char *Name)
{
    return QStringLiteral(Z810_BIN_DIR "/") + QLatin1String(Name);
}

bool RealFilesExist()
{
    for (const char *name : {"Z810Viewer.jpg", "Z810Viewer.bmp", "Z810Viewerlcd.MB2", "Z810Viewerkey.MB2"})
        if (!QFileInfo::exists(RealPath(name)))
            return false;
    return true;
}

// The simulator's display of 125.40 kg and of 124.50 kg, Gross (face_layout.h).
const QByteArray RealReadings[2] = {"00001800F780EF403A40DDC010820",
                                    "00001800F7803A40EF40DDC010820"};

void BM_RealLcdDraw(benchmark::State &State)
{
    const int w = int(State.range(0)), h = int(State.range(1));
    const QImage face(RealPath("Z810Viewer.jpg"));
    QImage canvas = face.scaled(w, h).convertToFormat(QImage::Format_RGB32);
    SegmentDisplay lcd;
    lcd.SetSegmentOnColor(MainWindowSegmentOnColor());
    lcd.Load(w, h, RealPath("Z810Viewerlcd.MB2"));
    lcd.CaptureBackground(0, 0, w, h, canvas);
    int i = 0;
    for (auto _ : State) {
        lcd.SetSegmentsFromHex(RealReadings[i++ & 1]);
        lcd.Draw(0, 0, w, h, canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

// UpdateDisplay as the main window runs it: the drawing plus the held key's
// highlight drawn again, with a key held.
void BM_RealUpdateDisplayKeyHeld(benchmark::State &State)
{
    const int w = int(State.range(0)), h = int(State.range(1));
    FrontPanel mimic;
    mimic.SetSegmentOnColor(MainWindowSegmentOnColor());
    mimic.SetFiles(RealPath("Z810Viewer.jpg"), RealPath("Z810Viewerlcd.MB2"),
                   RealPath("Z810Viewerkey.MB2"));
    mimic.resize(w, h);
    mimic.show();
    const face::Rect tare = face::keyRect(face::KeyTare);
    mimic.Buttons().MouseDown(tare.centreX() * w / face::Width, tare.centreY() * h / face::Height);
    int i = 0;
    for (auto _ : State) {
        mimic.SetSegmentsFromHex(RealReadings[i++ & 1]);
        mimic.UpdateDisplay();
        benchmark::DoNotOptimize(mimic.Picture().constBits());
    }
    State.SetLabel(mimic.Buttons().PressedKey() >= 0 ? "key held" : "no key held");
}

void BM_RealRedrawFaceAfterResize(benchmark::State &State)
{
    const int w = int(State.range(0)), h = int(State.range(1));
    const bool jpeg = State.range(2) != 0;
    FrontPanel mimic;
    mimic.SetSegmentOnColor(MainWindowSegmentOnColor());
    mimic.SetFiles(RealPath(jpeg ? "Z810Viewer.jpg" : "Z810Viewer.bmp"),
                   RealPath("Z810Viewerlcd.MB2"), RealPath("Z810Viewerkey.MB2"));
    mimic.resize(w, h);
    mimic.show();
    int i = 0;
    for (auto _ : State) {
        mimic.resize(w + (++i & 1), h);
        benchmark::DoNotOptimize(mimic.Picture().constBits());
    }
    State.SetLabel(jpeg ? "JPEG face" : "BMP face");
}

void RegisterRealBenchmarks()
{
    if (!RealFilesExist())
        return;
    for (const auto &[w, h] : {std::pair{1017, 472}, std::pair{1920, 892}}) {
        benchmark::RegisterBenchmark("BM_RealLcdDraw", BM_RealLcdDraw)
            ->Args({w, h})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_RealUpdateDisplayKeyHeld", BM_RealUpdateDisplayKeyHeld)
            ->Args({w, h})
            ->Unit(benchmark::kMillisecond);
        for (int jpeg : {0, 1})
            benchmark::RegisterBenchmark("BM_RealRedrawFaceAfterResize", BM_RealRedrawFaceAfterResize)
                ->Args({w, h, jpeg})
                ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterRealBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
