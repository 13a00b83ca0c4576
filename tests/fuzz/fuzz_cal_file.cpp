// A calibration backup file restored into a connected indicator: any file,
// every question answered Yes, the blocks sent to a fake indicator that
// acknowledges them (or, for an input of odd length, refuses every one).
#include "FakeLink.h"
#include "FuzzSupport.h"
#include "calibration/Calibration.h"
#include "config/IniDocument.h"
#include "SessionRig.h"

#include <algorithm>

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
    Calibrator Cal{Session, CalHooks};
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
    const bool refusing = Size % 2 == 1;
    rig->Indicator.SetAnswer = refusing ? "?" : "0";
    rig->Mark();
    rig->Ui.Clear();
    QString error;
    const bool sent = rig->Cal.ReadCalFile(path, error);
    // Only whole blocks go out, at most five, then the save when asked for.
    QByteArrayList got = rig->SinceMark();
    const bool saved = !got.isEmpty() && got.last() == "TDD1";
    if (saved)
        got.removeLast();
    FUZZ_CHECK(got.size() <= 5);
    // Each block begins with its own number: the blocks go out in order,
    // each at most once.
    char last = '0' - 1;
    for (const QByteArray &c : got) {
        FUZZ_CHECK(c.startsWith("BCA") && c.size() > 3);
        FUZZ_CHECK(c[3] > last && c[3] <= '4');
        last = c[3];
    }
    // A block under another block's key: refused, nothing sent.
    IniDocument ini;
    if (ini.LoadFile(path)) {
        for (int n = 0; n < 5; ++n) {
            const QByteArray value = ini.ReadString("CalData", "BCA" + QByteArray::number(n));
            if (!value.isEmpty() && !value.startsWith(QByteArray::number(n)))
                FUZZ_CHECK(!sent && got.isEmpty() && !error.isEmpty());
        }
    }
    // The first refused block stops the restore, with no save. (The fake
    // indicator answers a command with a "?" in it as a query, not with the
    // refusal: a block may hold any text.)
    const bool queryLike =
        std::any_of(got.begin(), got.end(), [](const QByteArray &c) { return c.contains('?'); });
    if (refusing && !queryLike) {
        FUZZ_CHECK(got.size() <= 1 && !saved);
        if (!got.isEmpty())
            FUZZ_CHECK(!sent && !error.isEmpty());
    }
    if (!sent)
        FUZZ_CHECK(!error.isEmpty() || got.isEmpty());
    // Without a block sent, nothing is saved.
    if (got.isEmpty())
        FUZZ_CHECK(!saved);
    FUZZ_CHECK(!rig->Session.Channel().Waiting());
    return 0;
}
