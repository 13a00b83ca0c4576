// Finds a part of a window (a page, an action, a menu, a button) by its object
// name, as a person finds it by its caption: the window keeps its parts to
// itself. A name that is not there ends the run at once, naming it.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

template <class T>
T *WindowPart(const QObject &Window, const char *Name)
{
    T *part = Window.findChild<T *>(QString::fromLatin1(Name));
    if (!part)
        qFatal("The window has no part named \"%s\" of the type asked for", Name);
    return part;
}
