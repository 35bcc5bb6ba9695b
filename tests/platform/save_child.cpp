// The child of the save-under-kill test: saves the reflectogram, the dictionary file and the
// settings file in turn, each first in the version the test names (the one the file does not
// hold) and then switching between its two versions, until it is killed. It says "saving" once
// it has begun and "saved" after each file.
#include "SaveUnderKill.h"

#include "documents/TdrFile.h"
#include "platform/SettingsStore.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 4 || std::strlen(argv[3]) != 3 || std::strspn(argv[3], "01") != 3) {
        std::fprintf(stderr, "usage: %s <file.tdr> <dictionary file> <first versions of the three files, such as 101>\n", argv[0]);
        return 2;
    }
    const QString tdrPath = QString::fromLocal8Bit(argv[1]);
    const QString dictionaryPath = QString::fromLocal8Bit(argv[2]);
    int version[3] = {argv[3][0] - '0', argv[3][1] - '0', argv[3][2] - '0'};
    const savekill::TdrVersion tdr[2] = {savekill::tdrVersion(0), savekill::tdrVersion(1)};
    const QList<TCableRecord> dictionary[2] = {savekill::dictionaryVersion(0), savekill::dictionaryVersion(1)};
    const QMap<QString, QString> settingsValues[2] = {savekill::settingsVersion(0), savekill::settingsVersion(1)};
    SettingsStore settings(savekill::settingsKey());
    std::printf("saving\n");
    std::fflush(stdout);
    for (;;) {
        const savekill::TdrVersion &trace = tdr[version[0]];
        if (!writeTdrFile(tdrPath, trace.header, trace.samples, int(trace.samples.size())))
            return 1;
        std::printf("saved\n");
        std::fflush(stdout);
        if (!cabledict::writeFile(dictionaryPath, dictionary[version[1]]))
            return 1;
        std::printf("saved\n");
        std::fflush(stdout);
        if (!settings.writeTogether(settingsValues[version[2]]))
            return 1;
        std::printf("saved\n");
        std::fflush(stdout);
        for (int &next : version)
            next ^= 1;
    }
}
