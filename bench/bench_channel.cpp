// Reply parsing and receive framing throughput.
#include "config/UserInteraction.h"
#include "link/ReplyFields.h"
#include "channel/CommandChannel.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// A settings line with 70 characters of fields.
const QByteArray SettingsLine = "LIV1,4,1,0,1,2,3,1,123456,-99999,0,\"QUOTED,TEXT\",12.34,ABC,17,18,19,20";

// Parses the same settings line each iteration and reads the first value, so neither the parse nor
// its result can be optimized away; throughput is reported as the line's bytes times the
// iterations.
void BM_ParseSettingsLine(benchmark::State &state)
{
    ReplyFields p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.Parse(SettingsLine, true));
        benchmark::DoNotOptimize(p.Values()[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SettingsLine.size());
}
BENCHMARK(BM_ParseSettingsLine);

// A link that is always open and drops whatever is sent; Feed emits dataReceived as if the bytes
// had arrived from a device.
class NullLink : public IndicatorLink
{
public:
    bool IsOpen() const override { return true; }
    void Open() override {}
    void Close() override {}
    void Send(const QByteArray &) override {}
    QString Description() const override { return {}; }
    void Feed(const QByteArray &Bytes) { emit dataReceived(Bytes); }
};

// Counts the hex bytes handed to the display instead of drawing them.
class CountingLcd : public LcdSink
{
public:
    int SegmentCount() const override { return 128; }
    void SetSegmentsFromHex(const QByteArray &Hex) override { Bytes += Hex.size(); }
    void Redraw() override {}
    qint64 Bytes = 0;
};

// Framing and dispatch of front-panel replies (the busiest traffic), fed in
// chunks of the given size, as a link would deliver them.
void BM_FramingAndDispatch(benchmark::State &state)
{
    SilentInteraction ui;
    CommandChannel channel(ui);
    // With the tick timer off, only the fed bytes drive the channel while it is timed.
    channel.SetTickTimerEnabled(false);
    auto link = std::make_unique<NullLink>();
    NullLink *raw = link.get();
    // The channel takes ownership of the link, so raw is kept for feeding.
    channel.SetLink(std::move(link));
    CountingLcd lcd;
    channel.SetDisplayLcd(&lcd);
    channel.SetMode(cmDisplay);

    QByteArray stream;
    // Each reply line is 36 bytes, so 1821 lines give 65556 bytes.
    while (stream.size() < 64 * 1024)
        stream += "22002200220022002200220000000000,0\r\n";
    const int chunk = int(state.range(0));
    QList<QByteArray> chunks;
    // The stream is split before timing; the last chunk may be shorter (with 1024-byte chunks it
    // holds 20 bytes).
    for (int i = 0; i < stream.size(); i += chunk)
        chunks << stream.mid(i, chunk);

    for (auto _ : state)
        for (const QByteArray &c : chunks)
            raw->Feed(c);
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
    channel.SetMode(cmIdle);
}
BENCHMARK(BM_FramingAndDispatch)->Arg(1)->Arg(16)->Arg(1024);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
