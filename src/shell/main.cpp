// The process entry of Halvoscope.
#include "shell/ProgramEntry.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    return WinMain(application);
}
