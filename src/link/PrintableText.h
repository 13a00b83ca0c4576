// Text that a peer supplied (an indicator's reply or identity, a finder
// answer), made fit to show on a terminal or in a window. Its control
// characters (C0 with ESC and BEL, DEL, C1) would otherwise act on a terminal
// (retitle it, clear the screen, move the cursor over other rows) or break a
// row: tab, line feed, vertical tab, form feed and carriage return become a
// space, the others are dropped. Every text from a peer that z810ctl prints
// or the window shows goes through here.
#pragma once

#include <QByteArray>
#include <QString>

// C0 (below 0x20), DEL (0x7F) and C1 (0x80 to 0x9F).
constexpr bool IsControlCharacter(char32_t C) { return C < 0x20 || (C >= 0x7f && C <= 0x9f); }

QString PrintableText(const QString &Text);
// The single-byte text of the link and the settings model (Latin-1).
QByteArray PrintableText(const QByteArray &Text);
