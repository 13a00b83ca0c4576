/*
 * Keeps the title as a dynamic property of the application object and reads it back, with the
 * built-in default as fallback.
 */
#include "widgets/AppTitle.h"

#include <QCoreApplication>
#include <QVariant>

namespace {
constexpr const char *Property = "Z810ApplicationTitle";
}

QString ApplicationTitle()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        const QString t = app->property(Property).toString();
        if (!t.isEmpty())
            return t;
    }
    // Reached when there is no application object yet, or the title is empty or was never set.
    return QString::fromLatin1(DefaultApplicationTitle);
}

void SetApplicationTitle(const QString &Title)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty(Property, Title);
}
