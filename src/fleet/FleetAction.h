// What a fleet run does at each indicator: identify it and ask for its
// passcode state (Check), read its settings and calibration into files
// (Backup), or read its settings and compare them with a file (Diff). None
// of them writes to an indicator.
#pragma once

enum class FleetAction { None, Check, Backup, Diff };
