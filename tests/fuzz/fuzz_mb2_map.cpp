// The index map reader on any file, then what the mimic does with a map it
// accepted: rescaling to the size it is shown at and collecting the runs of
// every element. The last bytes of the input (past the cells, which the
// reader ignores) choose the sizes.
#include "FuzzSupport.h"
#include "mimic/PanelMap.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(Data, Size), "lcd.MB2");
    PanelMap map;
    map.SetSize(2, 2, 7);
    try {
        map.LoadFromFile(path);
    } catch (const MimicFileError &) {
        // A refused file leaves the map as it was.
        FUZZ_CHECK(map.Width() == 2 && map.Height() == 2 && map.Count() == 7);
        return 0;
    }
    FUZZ_CHECK(map.Width() >= 0 && map.Height() >= 0);
    FUZZ_CHECK(size_t(map.Width()) * size_t(map.Height()) * 2 <= Size);

    auto tail = [&](size_t back) { return Size >= back ? int(Data[Size - back]) : 0; };
    const int w = tail(1) % 97, h = tail(2) % 97;
    PanelMap scaled;
    scaled.ScaleFrom(map, w, h);
    FUZZ_CHECK(scaled.Width() == w && scaled.Height() == h && scaled.Count() == map.Count());
    if (w > 0 && h > 0 && map.Width() > 0 && map.Height() > 0) {
        // The first corner is held, and the last one too where the target
        // has more than one row and column (a side of 1 takes source 0).
        FUZZ_CHECK(scaled.CellAt(0, 0) == map.CellAt(0, 0));
        if (w > 1 && h > 1)
            FUZZ_CHECK(scaled.CellAt(w - 1, h - 1) == map.CellAt(map.Width() - 1, map.Height() - 1));
    }
    // In place, the same size gives the same map.
    PanelMap same = map;
    same.ScaleFrom(same, map.Width(), map.Height());
    for (int x = 0; x < map.Width(); ++x)
        for (int y = 0; y < map.Height(); ++y)
            FUZZ_CHECK(same.CellAt(x, y) == map.CellAt(x, y));
    for (int y = -1; y <= h; ++y)
        scaled.CellOrNone(-1, y), scaled.CellOrNone(w, y), scaled.CellOrNone(0, y);

    ElementRuns runs;
    const int clipW = tail(3) % 130, clipH = tail(4) % 130;
    runs.Build(scaled, clipW, clipH, std::max(clipW, w) + tail(5) % 3);
    size_t pixels = 0;
    for (int e = 0; e < runs.ElementCount(); ++e)
        for (const ElementRuns::Run *r = runs.Begin(e); r != runs.End(e); ++r)
            pixels += r->Length;
    FUZZ_CHECK(pixels <= size_t(w) * size_t(h));
    return 0;
}
