// The settings line decoder on any lines (a read's joined replies, a hand-edited
// file), then the encoder on whatever the decoder let into the model: it must
// take every such model, and its lines must decode back to the same lines.
#include "FuzzSupport.h"
#include "settings/IndicatorSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    // Lines split at LF only, so CR and other control bytes stay inside them.
    const QByteArrayList lines = fuzz::Bytes(Data, Size).split('\n');
    IndicatorSettings model;
    const QList<int> notTaken = model.ApplyLines(lines);
    for (int i : notTaken)
        FUZZ_CHECK(i >= 0 && i < lines.size());
    for (const QByteArray &line : lines) {
        IndicatorSettings::TakesLine(line);
        IndicatorSettings::MnemonicCode(line);
    }
    IndicatorSettings::HasBuildSettings(lines);

    QByteArrayList queries, heads;
    model.BuildQueryList(true, queries, heads);
    FUZZ_CHECK(queries.size() == heads.size());

    QByteArrayList encoded;
    QString error;
    FUZZ_CHECK(model.BuildSetCommands(encoded, &error));
    FUZZ_CHECK(!encoded.isEmpty());

    IndicatorSettings again;
    again.ApplyLines(encoded);
    QByteArrayList reencoded;
    FUZZ_CHECK(again.BuildSetCommands(reencoded));
    if (reencoded != encoded) {
        for (qsizetype i = 0; i < std::min(encoded.size(), reencoded.size()); ++i)
            if (encoded[i] != reencoded[i])
                fprintf(stderr, "%s\n  -> %s\n", encoded[i].constData(), reencoded[i].constData());
    }
    FUZZ_CHECK(reencoded == encoded);
    return 0;
}
