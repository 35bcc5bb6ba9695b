// A cable dictionary file from outside: at most the table's 200 lines are taken, names are cut
// to what a record holds, and every record taken writes back as one line of three fields.
#include "FuzzInput.h"

#include "device/CableDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<cabledict::FileLine> lines = cabledict::parseFile(fuzz::bytes(data, size));
    if (lines.size() > cabledict::TableSize)
        fuzz::broken("more lines than the table holds");
    QList<TCableRecord> records;
    for (const cabledict::FileLine &line : lines) {
        if (line.record.Name.size() > cabledict::NameLength)
            fuzz::broken("a name longer than a record holds");
        const QByteArray written = cabledict::fileLine(line.record);
        if (written.count(';') != 2 || written.contains('\n') || written.contains('\r'))
            fuzz::broken("a record does not write back as one line of three fields");
        (void)cabledict::impedanceText(line.record.R);
        (void)cabledict::kukText(line.record.Kuk);
        (void)cabledict::deviceAccepts(line.record);
        records.append(line.record);
    }
    (void)cabledict::fileBytes(records);
    return 0;
}
