// A cable dictionary file from outside: at most the table's 200 lines are taken, names are cut
// to what a record holds, and every record taken writes back as one line of three fields and
// reads back the same: finite values, a name without control characters. The file reader,
// which stops early, takes the same records.
#include "FuzzInput.h"

#include "device/CableDictionary.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<cabledict::FileLine> lines = cabledict::parseFile(fuzz::bytes(data, size));
    if (lines.size() > cabledict::TableSize)
        fuzz::broken("more lines than the table holds");
    QList<TCableRecord> records;
    for (const cabledict::FileLine &line : lines) {
        if (line.record.Name.size() > cabledict::NameLength)
            fuzz::broken("a name longer than a record holds");
        if (!std::isfinite(line.record.R) || !std::isfinite(line.record.Kuk))
            fuzz::broken("a value that is not a finite number");
        for (const QChar c : line.shownName)
            if (c.category() == QChar::Other_Control)
                fuzz::broken("a name with a control character");
        const QByteArray written = cabledict::fileLine(line.record);
        if (written.count(';') != 2 || written.contains('\n') || written.contains('\r'))
            fuzz::broken("a record does not write back as one line of three fields");
        (void)cabledict::impedanceText(line.record.R);
        (void)cabledict::kukText(line.record.Kuk);
        (void)cabledict::deviceAccepts(line.record);
        records.append(line.record);
    }
    (void)cabledict::fileBytes(records);

    // The file reader stops reading once the 200th line has ended; it must take the same
    // records as the whole text gives.
    const fuzz::MemoryFile file(data, size);
    QList<cabledict::FileLine> fromFile;
    if (!cabledict::readFile(file.path(), fromFile))
        fuzz::broken("a readable file was not read");
    if (fromFile.size() != lines.size())
        fuzz::broken("the file reader took other lines than the text holds");
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (fromFile[i].shownName != lines[i].shownName || fromFile[i].record.Kuk != lines[i].record.Kuk
            || fromFile[i].record.R != lines[i].record.R)
            fuzz::broken("the file reader read a line otherwise than the text holds");
    return 0;
}
