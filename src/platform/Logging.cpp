#include "platform/Logging.h"

// QtCriticalMsg: nothing below a critical message shows unless a logging rule asks for it.
Q_LOGGING_CATEGORY(lcPlatform, "halvo.platform", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcLocalisation, "halvo.localisation", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcLink, "halvo.link", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcDocuments, "halvo.documents", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcUpdate, "halvo.update", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcShell, "halvo.shell", QtCriticalMsg)
