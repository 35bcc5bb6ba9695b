#pragma once
// The program's logging categories, one per library. All are quiet by default; a user who
// needs to see what happens turns one on, for example
//   QT_LOGGING_RULES="halvo.link=true" halvoscope
// which writes every request and reply to the device in hex (debug) and every failed exchange
// with its status bits (warning) to the standard error.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)       // "halvo.platform": settings, files, folders
Q_DECLARE_LOGGING_CATEGORY(lcLocalisation)   // "halvo.localisation": language files
Q_DECLARE_LOGGING_CATEGORY(lcLink)           // "halvo.link": the device link and its commands
Q_DECLARE_LOGGING_CATEGORY(lcDocuments)      // "halvo.documents": reflectogram documents
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)         // "halvo.update": software and firmware updates
Q_DECLARE_LOGGING_CATEGORY(lcShell)          // "halvo.shell": start-up, hand-over, main window
