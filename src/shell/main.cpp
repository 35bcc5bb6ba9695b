// Program entry. For now it shows an empty main window; the shell's forms replace it.
#include "localisation/Localize.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvoscope"));
    LoadLanguage(QString::fromLatin1(ProductKey));
    QMainWindow window;
    window.setObjectName(QStringLiteral("MainForm"));
    window.setWindowTitle(QStringLiteral("Halvoscope"));
    window.resize(1024, 700);
    window.show();
    return application.exec();
}
