// A settings file as the program opens it: the file read from disk, its lines
// decoded into a model that already holds settings, and the message that names
// the lines not taken.
#include "FuzzSupport.h"
#include "settings/SettingsFile.h"
#include "settings/IndicatorSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray input = fuzz::Bytes(Data, Size);
    const QString path = fuzz::WriteInputFile(input, ".ris");

    IndicatorSettings model;
    QString error;
    QStringList notTaken;
    FUZZ_CHECK(LoadSettingsFile(model, path, &error, &notTaken));
    NotTakenMessage(path, notTaken);

    // The lines any line end gives: joined again and split, they stay the same.
    const QByteArrayList lines = SplitSettingsText(input);
    FUZZ_CHECK(SplitSettingsText(JoinSettingsText(lines)) == lines);

    // Saved and opened again, the settings stay what they are.
    FUZZ_CHECK(SaveSettingsFile(model, path, &error));
    IndicatorSettings reloaded = model;
    FUZZ_CHECK(LoadSettingsFile(reloaded, path, &error));
    FUZZ_CHECK(reloaded == model);
    return 0;
}
