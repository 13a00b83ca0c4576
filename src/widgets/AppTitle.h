// The application's title: the main window's caption and the title of its
// message boxes. The program entry sets it before any window is made.
#pragma once

#include <QString>

inline constexpr const char *DefaultApplicationTitle = "Tarvento Z810 Viewer";

QString ApplicationTitle();
void SetApplicationTitle(const QString &Title);
