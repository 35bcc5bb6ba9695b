#pragma once
// Qt's own translations (the file dialogs, the message boxes' Yes, No and Cancel): the program's
// texts are Russian or come from its language files, but the standard dialogs speak the
// language of the desktop, from the translations that Qt installs beside itself.
class QCoreApplication;
class QLocale;
class QString;

// Installs Qt's translations for the locale from the given folder (Qt's own translations folder
// by default); false when there are none for it, and then nothing is installed.
bool InstallQtTranslations(QCoreApplication &application, const QLocale &locale);
bool InstallQtTranslations(QCoreApplication &application, const QLocale &locale, const QString &folder);
