#pragma once
// Reusable widgets announce themselves under a palette page, so a form designer or a tool
// that lists the program's components can offer them. Registering twice keeps one entry.
#include <QString>
#include <QStringList>

void RegisterComponents(const QString &page, const QStringList &classNames);
QStringList RegisteredComponents(const QString &page);
