/*
 * Every page's classes are kept in one process-wide hash, made on first use. RegisterComponents
 * appends to it and RegisteredComponents copies from it.
 */
#include "platform/ComponentPalette.h"

#include <QHash>
#include <QMetaObject>

namespace {
QHash<QString, QList<const QMetaObject *>> &palette()
{
    static QHash<QString, QList<const QMetaObject *>> pages;
    return pages;
}
} // namespace

void RegisterComponents(const QString &page, const QList<const QMetaObject *> &classes)
{
    QList<const QMetaObject *> &registered = palette()[page];
    for (const QMetaObject *type : classes)
        if (type && !registered.contains(type))
            registered.append(type);
}

// An unknown page gives an empty list and adds no page to the hash.
QList<const QMetaObject *> RegisteredComponents(const QString &page) { return palette().value(page); }
