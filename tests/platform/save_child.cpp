// The child of the save-under-kill test: saves the reflectogram and the dictionary file in
// turn, switching between their two versions, until it is killed. It says "saving" once it
// has begun and "saved" after each file.
#include "SaveUnderKill.h"

#include "documents/TdrFile.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file.tdr> <dictionary file>\n", argv[0]);
        return 2;
    }
    const QString tdrPath = QString::fromLocal8Bit(argv[1]);
    const QString dictionaryPath = QString::fromLocal8Bit(argv[2]);
    const savekill::TdrVersion tdr[2] = {savekill::tdrVersion(0), savekill::tdrVersion(1)};
    const QList<TCableRecord> dictionary[2] = {savekill::dictionaryVersion(0), savekill::dictionaryVersion(1)};
    std::printf("saving\n");
    std::fflush(stdout);
    for (int version = 1;; version ^= 1) {
        if (!writeTdrFile(tdrPath, tdr[version].header, tdr[version].samples, int(tdr[version].samples.size())))
            return 1;
        std::printf("saved\n");
        std::fflush(stdout);
        if (!cabledict::writeFile(dictionaryPath, dictionary[version]))
            return 1;
        std::printf("saved\n");
        std::fflush(stdout);
    }
}
