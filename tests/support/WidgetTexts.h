#pragma once
// What a window test reads back: the texts of a combo box's items, and a string value of the
// product key.
#include "platform/SettingsStore.h"

#include <QComboBox>
#include <QStringList>

inline QStringList comboItems(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

inline QString storedSetting(const char *name) { return SettingsStore().readString(QString::fromLatin1(name)); }
