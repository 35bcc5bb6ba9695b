#include "shell/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

bool InstallQtTranslations(QCoreApplication &application, const QLocale &locale)
{
    return InstallQtTranslations(application, locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

bool InstallQtTranslations(QCoreApplication &application, const QLocale &locale, const QString &folder)
{
    // "qt_<language>" gathers the translations of every Qt module that has one.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder))
        return false;
    if (!QCoreApplication::installTranslator(translator.get()))
        return false;
    translator.release()->setParent(&application);   // lives as long as the application
    return true;
}
