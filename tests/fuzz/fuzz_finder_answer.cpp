// The device finder's reading of a discovery answer: any datagram, XML or not.
// Only an indicator's answer gives a device, and no field of it holds a
// control character (a terminal or the grid would act on it).
#include "FuzzSupport.h"
#include "finder/DeviceFinder.h"
#include "link/PrintableText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const std::optional<FoundIndicator> d = ParseDeviceAnswer(fuzz::Bytes(Data, Size), QStringLiteral("10.1.2.3"));
    if (!d)
        return 0;
    const QStringList columns = d->Columns();
    FUZZ_CHECK(columns.size() == DeviceColumnTitles().size());
    FUZZ_CHECK(columns.first() == QStringLiteral("10.1.2.3"));
    for (const QString &c : columns)
        for (const QChar ch : c)
            FUZZ_CHECK(!IsControlCharacter(ch.unicode()));
    return 0;
}
