// The device finder's reading of a discovery answer: any datagram, XML or not.
#include "FuzzSupport.h"
#include "finder/NetDevices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const TTarventoDevice d = ParseDeviceAnswer(fuzz::Bytes(Data, Size), QStringLiteral("10.1.2.3"));
    FUZZ_CHECK(d.Columns().size() == DeviceColumnTitles().size());
    return 0;
}
