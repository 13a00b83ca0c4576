// Screenshots of widgets for a person to look at: saved as NAME.png into the
// folder named by Z810_SCREENSHOT_DIR, and not at all when it is unset.
#pragma once

#include <QDir>
#include <QWidget>

inline void SaveScreenshot(QWidget *W, const QString &Name)
{
    const QString dir = qEnvironmentVariable("Z810_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    W->grab().save(QDir(dir).filePath(Name + QStringLiteral(".png")));
}
