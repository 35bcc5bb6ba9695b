#pragma once
// The component palette of a design environment: the component units register their classes on
// a named page (the tool bar on "Classes", the main menu and the Smith chart on "Samples"). The
// program itself registers nothing; a designer plugin or a test asks what a page offers.
#include <QList>
#include <QString>

struct QMetaObject;

// Adds classes to a page, each once.
void RegisterComponents(const QString &page, const QList<const QMetaObject *> &classes);
// The classes registered on a page, in registration order.
QList<const QMetaObject *> RegisteredComponents(const QString &page);
