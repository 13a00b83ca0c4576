// A calibration backup file restored into a connected indicator: any file,
// every question answered Yes, the blocks sent to a fake indicator that
// acknowledges them.
#include "FakeLink.h"
#include "FuzzSupport.h"
#include "calibration/Calibration.h"
#include "test_session_support.h"

namespace {

struct CalRig : SessionFixture
{
    CalRig()
    {
        Connect();
        AsIfRead();
        Ui.DefaultAnswer = true;
    }
    CalibrationHooks CalHooks;
    TCalibration Cal{Session, CalHooks};
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static CalRig *rig = new CalRig;
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(Data, Size), ".cal");
    rig->Mark();
    rig->Ui.Clear();
    QString error;
    const bool sent = rig->Cal.ReadCalFile(path, error);
    // Only whole blocks go out, at most five, then the save when asked for.
    QByteArrayList got = rig->SinceMark();
    if (!got.isEmpty() && got.last() == "TDD1")
        got.removeLast();
    FUZZ_CHECK(got.size() <= 5);
    for (const QByteArray &c : got)
        FUZZ_CHECK(c.startsWith("BCA") && c.size() > 3);
    if (!sent)
        FUZZ_CHECK(!error.isEmpty() || got.isEmpty());
    FUZZ_CHECK(!rig->Session.Channel().Waiting());
    return 0;
}
