#pragma once
// A form's component by its name, for the tests of every window.
#include <QObject>
#include <QString>
#include <QtGlobal>

// Fails the test run when the component is missing.
template <class T>
T *part(const QObject &form, const char *name)
{
    T *found = form.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("component %s missing", name);
    return found;
}
