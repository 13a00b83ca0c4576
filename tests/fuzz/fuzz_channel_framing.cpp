// The channel's receive side on any bytes in any chunking: framing, dispatch
// in every mode (the LCD's hex segments, the weight logger, the settings
// transfer), and, when the input asks for one, a transaction whose reply
// handler reads every line. The lines dispatched must not depend on how the
// bytes were cut into chunks: a second channel gets them in one piece.
//
// Input: byte 0 picks the mode, byte 1 the reply handler (or none); the rest
// is a run of chunks, each a length byte and that many bytes.
#include "ChannelTestAccess.h"
#include "FakeLink.h"
#include "FuzzSupport.h"
#include "ScriptedInteraction.h"
#include "channel/CommandChannel.h"

#include <QTimer>

namespace {

class HexSink : public LcdSink
{
public:
    int SegmentCount() const override { return 64; }
    void SetSegmentsFromHex(const QByteArray &Hex) override { Last = Hex; }
    void Redraw() override {}
    QByteArray Last;
};

struct Rig
{
    explicit Rig(ChannelMode Mode)
    {
        Channel.SetTickTimerEnabled(false);
        Channel.SetTimeoutTicks(5);
        auto link = std::make_unique<FakeLink>();
        Link = link.get();
        Channel.SetLink(std::move(link));
        Link->Open();
        Channel.SetDisplayLcd(&Lcd);
        Channel.SetCalibrationLcd(&Lcd);
        QObject::connect(&Channel, &CommandChannel::logReplyReceived, [this](const QByteArray &r) { Logged << r; });
        QObject::connect(&Channel, &CommandChannel::transferReplyReceived, [this](const QByteArray &r) { Traffic << r; });
        QObject::connect(&Channel, &CommandChannel::trafficLine, [this](const QByteArray &r) { Shown += r.size(); });
        QObject::connect(&Channel, &CommandChannel::replyDispatched,
                         [this](const QByteArray &r) { Lines << r; });
        Channel.SetMode(Mode);
    }
    ~Rig() { Channel.StopPolling(); }

    void Drain()
    {
        for (int guard = 0; ChannelTestAccess::PendingBytes(Channel) > 0 && guard < 100000; ++guard)
            QCoreApplication::processEvents();
        FUZZ_CHECK(ChannelTestAccess::PendingBytes(Channel) == 0);
    }

    ScriptedInteraction Ui;
    CommandChannel Channel{Ui};
    FakeLink *Link = nullptr;
    HexSink Lcd;
    QByteArrayList Lines, Logged, Traffic;
    qsizetype Shown = 0;
};

using Member = void (CommandChannel::*)(const QByteArray &);
const Member Handlers[] = {nullptr,
                           &CommandChannel::ReplyAny,
                           &CommandChannel::ReplyAck,
                           &CommandChannel::ReplyAckQuiet,
                           &CommandChannel::ReplyField1,
                           &CommandChannel::ReplyField2,
                           &CommandChannel::ReplyText};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size < 2)
        return 0;
    const auto mode = ChannelMode(Data[0] % 7);
    const Member handler = Handlers[Data[1] % std::size(Handlers)];
    QList<QByteArray> chunks;
    QByteArray all;
    for (size_t i = 2; i < Size;) {
        const size_t n = std::min<size_t>(Data[i], Size - i - 1);
        chunks << QByteArray(reinterpret_cast<const char *>(Data + i + 1), qsizetype(n));
        all += chunks.last();
        i += n + 1;
    }

    Rig chunked(mode);
    if (handler) {
        // The reply bytes arrive once the command has gone out; the ticks run
        // from the event loop so that an unanswered wait times out.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, &chunked.Channel, &CommandChannel::Tick);
        ticker.start(0);
        chunked.Link->OnSend = [&](const QByteArray &) {
            QTimer::singleShot(0, chunked.Link, [&] {
                for (const QByteArray &c : chunks)
                    chunked.Link->Feed(c);
            });
        };
        chunked.Channel.SendAndWaitTicks("XYZ?", false, 3, chunked.Channel.Handler(handler), "XYZ");
        chunked.Drain();
        ticker.stop();
        FUZZ_CHECK(!chunked.Channel.Waiting());
    } else {
        for (const QByteArray &c : chunks) {
            chunked.Link->Feed(c);
            chunked.Channel.Tick();
        }
        chunked.Drain();
    }

    Rig whole(mode);
    whole.Link->Feed(all);
    whole.Drain();
    FUZZ_CHECK(chunked.Lines == whole.Lines);
    for (const QByteArray &line : chunked.Lines) {
        FUZZ_CHECK(!line.isEmpty() && line.size() <= CommandChannel::MaxLineLength);
        FUZZ_CHECK(!line.contains('\r') && !line.contains('\n') && !line.contains('\x02') &&
                   !line.contains('\x03'));
    }
    if (mode == cmLog)
        FUZZ_CHECK(whole.Logged == whole.Lines);
    if (mode == cmReading || mode == cmWriting)
        FUZZ_CHECK(whole.Traffic == whole.Lines);
    return 0;
}
