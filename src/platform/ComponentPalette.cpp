#include "platform/ComponentPalette.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct Palette {
    QMutex mutex;
    QMap<QString, QStringList> pages;
};

Palette &palette()
{
    static Palette instance;
    return instance;
}

} // namespace

void RegisterComponents(const QString &page, const QStringList &classNames)
{
    Palette &p = palette();
    const QMutexLocker lock(&p.mutex);
    QStringList &entries = p.pages[page];
    for (const QString &name : classNames)
        if (!entries.contains(name))
            entries.append(name);
}

QStringList RegisteredComponents(const QString &page)
{
    Palette &p = palette();
    const QMutexLocker lock(&p.mutex);
    return p.pages.value(page);
}
