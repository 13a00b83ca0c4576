// The reply field parser on any text, with and without the mnemonic skipped,
// and every field read back as number and as text.
#include "FuzzSupport.h"
#include "link/ReplyFields.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray text = fuzz::Bytes(Data, Size);
    for (bool skip : {false, true}) {
        ReplyFields p;
        p.Parse(text, skip);
        FUZZ_CHECK(p.FieldCount() >= 0 && p.FieldCount() <= ReplyFields::MaxFields);
        for (int n = -1; n <= ReplyFields::MaxFields + 1; ++n) {
            int v = 0;
            const bool isInt = p.GetInt(n, INT_MIN, INT_MAX, v);
            if (n < 1 || n > ReplyFields::MaxFields)
                FUZZ_CHECK(!isInt);
            if (isInt)
                FUZZ_CHECK(v == p.Values()[size_t(n - 1)]);
            QByteArray t = "unchanged";
            const bool hasText = p.GetText(n, 0, INT_MAX, t);
            FUZZ_CHECK(hasText == (n >= 1 && n <= p.FieldCount()));
            if (!hasText)
                FUZZ_CHECK(t == "unchanged");
            QString s;
            p.GetText(n, 0, 100, s);
        }
        // A parse replaces everything the last one left.
        ReplyFields fresh;
        fresh.Parse(text, skip);
        p.Parse(text, skip);
        FUZZ_CHECK(p.Texts() == fresh.Texts() && p.Values() == fresh.Values() && p.Numeric() == fresh.Numeric());
    }
    return 0;
}
