// "z810ctl fleet write": the changed lines of one settings file written to
// every indicator of an explicit hosts list, each as the single write does it
// (the same session code, passcode step, refusal of values the indicator
// would not take, and change history), or, under --dry-run, each one's
// review printed and nothing written.
#pragma once

#include "cli/CtlOptions.h"
#include "fleet/FleetWrite.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class CtlConsole;
struct FleetRow;

// The write's own options: --yes or --dry-run (one of them), the passcode
// and the change history belong to "fleet write" and to no other action;
// the indicators come from --hosts only.
bool CheckFleetWriteOptions(CtlOptions &Options, QString &Error);

// Before any link opens: reads FILE, the passcode (--passcode-file, else
// Z810_PASSCODE) and makes sure the change history can be written. Returns
// ExitOk, or the exit status after saying why on Console.
int PrepareFleetWrite(const CtlOptions &Options, FleetWriteJob &Job, CtlConsole &Console);

// The reviews of a dry run, one block per indicator reviewed, in the order
// of the rows, each headed by its host:port and serial number.
QString FleetReviewText(const std::vector<FleetRow> &Rows);
