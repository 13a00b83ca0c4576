// What a fleet run does at each indicator: identify it and ask for its
// passcode state (Check), read its settings and calibration into files
// (Backup), read its settings and compare them with a file (Diff), or write
// a file's changes to it (Write: the only one that changes an indicator).
#pragma once

enum class FleetAction { None, Check, Backup, Diff, Write };
