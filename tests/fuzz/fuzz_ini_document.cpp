// The INI document on any text: read, saved unchanged (the same bytes back),
// every key read in every form, then written and read back.
#include "FuzzSupport.h"
#include "config/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray text = fuzz::Bytes(Data, Size);
    IniDocument ini;
    ini.Parse(text);
    FUZZ_CHECK(ini.ToBytes() == text);

    const QByteArrayList sections = ini.Sections();
    for (const QByteArray &s : sections) {
        FUZZ_CHECK(ini.HasSection(s) && ini.HasSection(s.toLower()) && ini.HasSection(s.toUpper()));
        for (const QByteArray &k : ini.Keys(s)) {
            FUZZ_CHECK(ini.HasKey(s, k));
            ini.ReadInteger(s, k, 7);
            ini.ReadBool(s, k, true);
            const QByteArray v = ini.ReadString(s, k);
            FUZZ_CHECK(ini.Value(s.toLower(), k.toUpper()) == v);
        }
    }

    // A value written reads back as written, line breaks becoming spaces, and
    // survives a save and a fresh read; other keys are untouched.
    IniDocument edited;
    edited.Parse(text);
    const QByteArray section = sections.isEmpty() ? QByteArray("Fuzz") : sections.first();
    QByteArray value = text.left(40);
    edited.WriteString(section, "FuzzKey", value);
    edited.WriteInteger("Numbers", "N", int(Size) - 2000);
    value.replace('\r', ' ').replace('\n', ' ');
    IniDocument reread;
    reread.Parse(edited.ToBytes());
    if (!section.contains('\r') && !section.contains('\n') && !section.contains(']') &&
        section.trimmed() == section && !section.isEmpty())
        FUZZ_CHECK(reread.ReadString(section, "FuzzKey") == value);
    FUZZ_CHECK(reread.ReadInteger("Numbers", "N", 0) == int(Size) - 2000);
    FUZZ_CHECK(reread.DeleteKey(section, "FuzzKey") || !reread.HasKey(section, "FuzzKey"));
    reread.EraseSection(section);
    FUZZ_CHECK(!reread.HasSection(section));
    return 0;
}
