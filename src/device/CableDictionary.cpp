/*
 * Keeps two cable tables of TableSize rows each. The device table is read page by page from the
 * device and written back over the link on the device thread; the local table is read from and
 * saved to a semicolon-separated text file. Editing a device row only marks it Changed.
 * WriteChangedRecords later sends the marked rows, clears their marks and packs out the pages it
 * emptied. A device row whose R is EmptySlot holds no record, and its Page keeps the device page
 * it came from. Copy, replace and insert methods move records between the two tables, and
 * CopyLocalToDevice depends on lastRead_, which ReadFromDevice sets.
 */
#include "device/CableDictionary.h"

#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "localisation/Progcontrol.h"
#include "platform/CodePage.h"
#include "platform/Numbers.h"
#include "platform/RegularFile.h"
#include "platform/SafeSave.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace cabledict {

QString impedanceText(double r) { return formatC("%2.0f", r); }
// The factor is passed through KukToDisplay and then shown with three decimals.
QString kukText(double kuk) { return formatC("%5.3f", KukToDisplay(kuk)); }

namespace {
// A single control character anywhere in the name field refuses the whole line.
bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}
} // namespace

// The line is split at its first two ';'. A third ';' stays inside the factor field, and
// leadingNumber reads only its leading number. "RG58;50;1.520" gives name RG58, R 50 and Kuk 1.52.
// "a;0.5" gives name a, R 0 and Kuk 0.5.
std::optional<FileLine> parseFileLine(const QString &line)
{
    FileLine read;
    const qsizetype firstSeparator = line.indexOf(u';');
    // A line without ';' is all name field for the name and all factor field for the numbers:
    // "1.5" reads as an empty name, impedance 0 and factor 1.5.
    QString nameField;
    QString impedanceField;
    QString factorField;
    if (firstSeparator < 0) {
        factorField = line;
    } else {
        nameField = line.left(firstSeparator);
        const QString rest = line.mid(firstSeparator + 1);
        const qsizetype secondSeparator = rest.indexOf(u';');
        if (secondSeparator < 0) {
            factorField = rest;
        } else {
            impedanceField = rest.left(secondSeparator);
            factorField = rest.mid(secondSeparator + 1);
        }
    }
    // Two cuts of the same field: the shown name keeps up to ShownNameLength characters, and the
    // record keeps up to NameLength.
    read.shownName = nameField.left(ShownNameLength);
    read.record.Name = nameField.left(NameLength);
    read.record.R = leadingNumber(impedanceField);
    read.record.Kuk = leadingNumber(factorField);
    // "1e400" reads as infinity, which would be shown and saved as "inf" and read back as 0.
    if (!std::isfinite(read.record.R) || !std::isfinite(read.record.Kuk) || holdsControlCharacter(nameField))
        return std::nullopt;
    return read;
}

// Splits at CR, LF or a CR LF pair. The TableSize limit counts refused lines too. A blank line is
// not refused; it gives a record with an empty name and zeros.
QList<FileLine> parseFile(const QByteArray &bytes)
{
    QList<FileLine> lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    for (int taken = 0; start < size && taken < TableSize; ++taken) {
        qsizetype end = start;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        if (const std::optional<FileLine> line = parseFileLine(fromOem(QByteArrayView(bytes).sliced(start, end - start))))
            lines << *line;
        // Only a CR directly followed by LF is taken as one end, so "a\r\rb" gives the three lines
        // "a", "" and "b".
        if (end < size && bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n')
            ++end;
        // When the last line has no line end, start becomes size + 1 and the loop stops.
        start = end + 1;
    }
    return lines;
}

// A ';' in the name becomes ',' so that the name reads back as a single field. Name "RK;75", R 75
// and Kuk 1.2 give "RK,75;75;1.200".
QByteArray fileLine(const TCableRecord &record)
{
    QString name = record.Name;
    name.replace(u';', u',');
    return toOem(name) + formatC(";%2.0f", record.R).toLatin1() + formatC(";%5.3f", record.Kuk).toLatin1();
}

QByteArray fileBytes(const QList<TCableRecord> &records)
{
    QByteArray bytes;
    for (const TCableRecord &record : records) {
        // Records without a name are never written, and this includes device rows cleared by a
        // deletion.
        if (record.Name.isEmpty())
            continue;
        bytes += fileLine(record);
        bytes += "\r\n";
    }
    return bytes;
}

bool readFile(const QString &path, QList<FileLine> &lines)
{
    // Only a regular file is a dictionary: a named pipe would hold the window until a writer
    // came, and a device (random numbers) would fill the rows with garbage.
    QFile file;
    if (!openRegularFile(file, path))
        return false;
    // Only the first 200 lines count: reading stops once the 200th line has ended, or at a
    // size no dictionary reaches. Line ends are counted as parseFile splits the lines: a CR LF
    // pair is one, even when a chunk ends between its two bytes.
    constexpr qint64 Chunk = 64 * 1024;
    constexpr qsizetype Limit = 16 * 1024 * 1024;
    QByteArray bytes;
    int lineEnds = 0;
    bool afterCr = false;
    // Whole chunks are appended, even past the last line end that counts; parseFile then cuts the
    // lines to TableSize.
    while (lineEnds < TableSize && bytes.size() < Limit) {
        const QByteArray chunk = file.read(Chunk);
        if (chunk.isEmpty())
            break;
        for (const char byte : chunk) {
            // afterCr carries over from one chunk to the next, so a CR that ends one chunk and an
            // LF that starts the next are counted as one line end.
            if (byte == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = byte == '\r';
            if (byte == '\r' || byte == '\n')
                ++lineEnds;
        }
        bytes += chunk;
    }
    // On a read error the function returns false and leaves `lines` as it was.
    if (file.error() != QFileDevice::NoError)
        return false;
    lines = parseFile(bytes);
    return true;
}

bool writeFile(const QString &path, const QList<TCableRecord> &records)
{
    return saveFileSafely(path, fileBytes(records)) == SaveFileStatus::Ok;
}

bool deviceAccepts(const TCableRecord &record)
{
    // R must be exactly 50 or 75, and Kuk must lie between the two limits, both ends included.
    return (record.R == 50.0 || record.R == 75.0) && record.Kuk >= KukLowest && record.Kuk <= KukHighest;
}

} // namespace cabledict

using namespace cabledict;

CableDictionary::CableDictionary() = default;

// The progress helpers do nothing when there is no ProgressBar. They reach it through report calls
// made from the device thread.
void CableDictionary::showProgress(int maximum)
{
    if (!ProgressBar)
        return;
    ProgressBar->setRange(0, maximum);
    ProgressBar->setPosition(0);
    ProgressBar->setVisible(true);
}

void CableDictionary::moveProgress(int position)
{
    if (ProgressBar)
        ProgressBar->setPosition(position);
}

void CableDictionary::hideProgress()
{
    if (ProgressBar)
        ProgressBar->setVisible(false);
}

void CableDictionary::clearSlotsFrom(int first)
{
    clearSlots(DeviceTable, first);
}

// A first slot below zero counts as 0. Every cleared slot gets EmptySlot as its R, which marks it
// as holding no record.
void CableDictionary::clearSlots(Table &table, int first)
{
    for (int slot = std::max(first, 0); slot < TableSize; ++slot)
        table[std::size_t(slot)] = TCableRecord{QString(), 0.0, EmptySlot, 0, 0};
}

// Records are packed in page order with their page numbers kept. If pages 1 and 3 hold cables and
// page 2 is empty, rows 0 and 1 get Page 1 and Page 3.
bool CableDictionary::ReadFromDevice()
{
    // The pages go into a table of their own, read on the device's thread while the windows
    // paint: a reading that breaks off midway must not pass for the device's table.
    std::array<TCableRecord, TableSize> read{};
    int count = 0;
    ReadOutcome outcome = ReadOutcome::Read;
    DeviceThread::instance().await([this, &read, &count, &outcome] {
        if (!LinkCheckDevice()) {
            outcome = ReadOutcome::NoDevice;
            return;
        }
        DeviceThread::instance().report([this] { showProgress(TableSize); });
        for (int page = 1; page <= TableSize; ++page) {
            DeviceThread::instance().report([this, page] { moveProgress(page - 1); });
            TCableInfo info;
            if (LinkReadCable(std::uint8_t(page), info)) {
                read[std::size_t(count++)] = TCableRecord{info.name.left(DeviceNameLength), info.k, info.R, 0, page};
            } else if (LinkStatus != 0) {
                // The device answers an empty page with one byte and a sound exchange; anything
                // else is the link failing.
                outcome = ReadOutcome::LinkFailed;
                break;
            }
        }
        DeviceThread::instance().report([this] { hideProgress(); });
    });
    // lastRead_ is set even when the read fails; CopyLocalToDevice refuses to copy after NoDevice.
    lastRead_ = outcome;
    // After a failed read the device table and its count stay as they were.
    if (outcome != ReadOutcome::Read)
        return false;
    std::copy_n(read.begin(), count, DeviceTable.begin());
    DeviceCount = count;
    // Clearing past count makes sure no row from an earlier, longer read remains.
    clearSlotsFrom(count);
    return true;
}

// lastRead_ is not touched here, so the outcome of the last read still guards any copy.
void CableDictionary::ForgetDeviceTable()
{
    DeviceCount = 0;
    clearSlotsFrom(0);
}

CableDictionary::WriteOutcome CableDictionary::WriteChangedRecords()
{
    // The records are written from a copy on the device's thread while the windows paint the
    // table as it stands; the table takes what was written once the writing is over.
    WriteOutcome outcome;
    Table table = DeviceTable;
    int count = DeviceCount;
    DeviceThread::instance().await([this, &outcome, &table, &count] { outcome = writeChangedRecords(table, count); });
    DeviceTable = table;
    // The count can shrink here when the write emptied pages.
    DeviceCount = count;
    return outcome;
}

// When the device check fails, the outcome comes back with checked false and nothing is written.
// Rows the device cannot accept are listed and stay Changed, as do rows the device refused. A link
// failure stops the loop, and every row after it keeps its mark.
CableDictionary::WriteOutcome CableDictionary::writeChangedRecords(Table &table, int &count)
{
    WriteOutcome outcome;
    DeviceThread::instance().report([this, maximum = count] { showProgress(maximum); });
    if (!LinkCheckDevice()) {
        DeviceThread::instance().report([this] { hideProgress(); });
        return outcome;
    }
    outcome.checked = true;
    QList<int> emptied;
    for (int row = 0; row < count; ++row) {
        DeviceThread::instance().report([this, row] { moveProgress(row); });
        TCableRecord &record = table[std::size_t(row)];
        if (!record.Changed)
            continue;
        // A deleted row skips deviceAccepts, because its EmptySlot R is neither 50 nor 75.
        const bool deleted = record.R == EmptySlot;
        if (!deleted && !deviceAccepts(record)) {
            outcome.invalid << record;
            continue;
        }
        TCableInfo info;
        info.R = record.R;   // a deleted record's 255.0 goes out as the flag 0xFF
        info.k = record.Kuk;
        info.name = record.Name;
        if (LinkWriteCable(std::uint8_t(record.Page), &info)) {
            // The mark is cleared only after a successful write, so a later call tries refused or
            // unsent rows again.
            record.Changed = 0;
            if (deleted)
                emptied << row;
        } else if (LinkStatus != 0) {
            outcome.linkFailed = true;
            break;
        } else {
            outcome.refused << record.Name;
        }
    }
    // The emptied pages leave the table; the records after them close up.
    if (!emptied.isEmpty()) {
        // With count 4 and row 1 emptied, rows 0, 2 and 3 become rows 0, 1 and 2, count becomes 3,
        // and slot 3 is cleared. Pages emptied before a link failure are packed out as well.
        int kept = 0;
        for (int row = 0; row < count; ++row) {
            if (emptied.contains(row))
                continue;
            if (kept != row)
                table[std::size_t(kept)] = table[std::size_t(row)];
            ++kept;
        }
        count = kept;
        clearSlots(table, kept);
    }
    DeviceThread::instance().report([this] { hideProgress(); });
    return outcome;
}

bool CableDictionary::DeviceRowHoldsRecord(int row) const
{
    // A row that was deleted but not yet written has an EmptySlot R and so counts as holding no
    // record.
    return row >= 0 && row < DeviceCount && DeviceTable[std::size_t(row)].R != EmptySlot;
}

QStringList CableDictionary::DeviceRowTexts(int row) const
{
    // A row that holds no record gives three empty texts; otherwise the name is padded to
    // DeviceNameLength.
    if (!DeviceRowHoldsRecord(row))
        return {QString(), QString(), QString()};
    const TCableRecord &record = DeviceTable[std::size_t(row)];
    return {record.Name.leftJustified(DeviceNameLength), impedanceText(record.R), kukText(record.Kuk)};
}

QStringList CableDictionary::LocalRowTexts(int row) const
{
    if (row < 0 || row >= LocalCount)
        return {QString(), QString(), QString()};
    const TCableRecord &record = LocalTable[std::size_t(row)];
    return {localShownNames_[std::size_t(row)], impedanceText(record.R), kukText(record.Kuk)};
}

int CableDictionary::FindDeviceRowByName(const QString &name, int skipRow) const
{
    for (int row = 0; row < TableSize; ++row) {
        // The comparison uses the padded shown name after trimControls, not the stored Name. Rows
        // past DeviceCount are looked at too.
        if (row != skipRow && trimControls(DeviceRowTexts(row)[0]) == name)
            return row;
    }
    return -1;
}

int CableDictionary::FreeDevicePage() const
{
    // Gives the lowest page up to CopyPageLimit that no row below DeviceCount uses, or 0 when all
    // are taken. A deleted row keeps its Page until the write, so its page is not handed out again
    // before then.
    for (int page = 1; page <= CopyPageLimit; ++page) {
        const auto used = std::find_if(DeviceTable.begin(), DeviceTable.begin() + DeviceCount,
                                       [page](const TCableRecord &record) { return record.Page == page; });
        if (used == DeviceTable.begin() + DeviceCount)
            return page;
    }
    return 0;
}

void CableDictionary::SetLocalLines(const QList<cabledict::FileLine> &lines)
{
    // Only the first TableSize lines are taken. Rows past the new count are not cleared here.
    LocalCount = int(std::min<qsizetype>(lines.size(), TableSize));
    for (int row = 0; row < LocalCount; ++row) {
        LocalTable[std::size_t(row)] = lines[row].record;
        localShownNames_[std::size_t(row)] = lines[row].shownName;
    }
}

QList<TCableRecord> CableDictionary::LocalRecords() const
{
    return QList<TCableRecord>(LocalTable.begin(), LocalTable.begin() + LocalCount);
}

void CableDictionary::SetDeviceName(int row, const QString &typed)
{
    // Any row below TableSize is accepted here, including rows past DeviceCount.
    if (row < 0 || row >= TableSize)
        return;
    TCableRecord &record = DeviceTable[std::size_t(row)];
    record.Name = typed.left(NameLength);
    record.Changed = 1;
}

void CableDictionary::SetLocalName(int row, const QString &typed)
{
    if (row < 0 || row >= LocalCount)
        return;
    LocalTable[std::size_t(row)].Name = typed.left(NameLength);
    // The shown name is reset to the cut name as well, so from now on the row shows what was
    // typed.
    localShownNames_[std::size_t(row)] = LocalTable[std::size_t(row)].Name;
}

void CableDictionary::SetKuk(bool device, int row, double kuk)
{
    if (row < 0 || row >= (device ? TableSize : LocalCount))
        return;
    TCableRecord &record = (device ? DeviceTable : LocalTable)[std::size_t(row)];
    record.Kuk = kuk;
    // Only device rows are marked Changed; local rows are saved with the file as a whole.
    if (device)
        record.Changed = 1;
}

void CableDictionary::SetImpedance(bool device, int row, double r)
{
    if (row < 0 || row >= (device ? TableSize : LocalCount))
        return;
    TCableRecord &record = (device ? DeviceTable : LocalTable)[std::size_t(row)];
    record.R = r;
    if (device)
        record.Changed = 1;
}

bool CableDictionary::AppendNewLocalRecord(const QString &name)
{
    if (LocalCount >= TableSize)
        return false;
    // A new local record starts with factor 1.0 and impedance 50.
    LocalTable[std::size_t(LocalCount)] = TCableRecord{name, 1.0, 50.0, 0, 0};
    localShownNames_[std::size_t(LocalCount)] = name;
    ++LocalCount;
    return true;
}

void CableDictionary::DeleteLocalRows(QList<int> rows)
{
    // The rows are sorted for binary_search; duplicates and rows out of range change nothing. With
    // LocalCount 5 and rows {3, 1}, rows 0, 2 and 4 are kept and the count becomes 3.
    std::sort(rows.begin(), rows.end());
    int kept = 0;
    for (int row = 0; row < LocalCount; ++row) {
        if (std::binary_search(rows.begin(), rows.end(), row))
            continue;
        if (kept != row) {
            LocalTable[std::size_t(kept)] = LocalTable[std::size_t(row)];
            localShownNames_[std::size_t(kept)] = localShownNames_[std::size_t(row)];
        }
        ++kept;
    }
    for (int row = kept; row < LocalCount; ++row) {
        LocalTable[std::size_t(row)] = TCableRecord{};
        localShownNames_[std::size_t(row)].clear();
    }
    LocalCount = kept;
}

void CableDictionary::DeleteDeviceRows(const QList<int> &rows)
{
    // The rows are only marked here: name cleared, R set to EmptySlot, row Changed. Page is kept,
    // so WriteChangedRecords empties the right device page and then packs the row out.
    for (const int row : rows) {
        if (row < 0 || row >= TableSize)
            continue;
        TCableRecord &record = DeviceTable[std::size_t(row)];
        record.Name.clear();
        record.R = EmptySlot;
        record.Kuk = 1.0;
        record.Changed = 1;
    }
}

CableDictionary::CopyOutcome CableDictionary::CopyLocalToDevice(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    CopyOutcome outcome;
    // Without the device's table its free pages are unknown: a copy would overwrite a page
    // the device uses.
    if (lastRead_ == ReadOutcome::NoDevice && !rows.isEmpty()) {
        outcome.stop = CopyStop::NoDevice;
        return outcome;
    }
    // The copy stops at the first row that cannot be copied. outcome.name then holds that row's
    // name and outcome.copied the number already copied; the name is cleared only when every row
    // got through.
    for (const int row : rows) {
        if (row < 0 || row >= LocalCount)
            continue;
        const TCableRecord &local = LocalTable[std::size_t(row)];
        outcome.name = local.Name;
        if (DeviceCount >= TableSize) {
            outcome.stop = CopyStop::TableFull;
            return outcome;
        }
        // The search also sees rows copied earlier in this same call, so two equal names in the
        // selection stop at the second one.
        if (FindDeviceRowByName(local.Name) >= 0) {
            outcome.stop = CopyStop::DuplicateName;
            return outcome;
        }
        const int page = FreeDevicePage();
        if (page == 0) {
            outcome.stop = CopyStop::NoFreePage;
            return outcome;
        }
        // The new row is marked Changed, so the next WriteChangedRecords sends it to its free
        // page.
        DeviceTable[std::size_t(DeviceCount)] = TCableRecord{local.Name, local.Kuk, local.R, 1, page};
        ++DeviceCount;
        ++outcome.copied;
    }
    outcome.name.clear();
    return outcome;
}

int CableDictionary::CopyDeviceToLocal(QList<int> rows, bool *tableFull)
{
    std::sort(rows.begin(), rows.end());
    if (tableFull)
        *tableFull = false;
    int copied = 0;
    for (const int row : rows) {
        if (!DeviceRowHoldsRecord(row))
            continue;
        if (LocalCount >= TableSize) {
            if (tableFull)
                *tableFull = true;
            // The copy stops as soon as the local table is full; *tableFull reports that, and the
            // return value is the number already copied.
            break;
        }
        const TCableRecord &device = DeviceTable[std::size_t(row)];
        LocalTable[std::size_t(LocalCount)] = TCableRecord{device.Name, device.Kuk, device.R, 0, 0};
        // The shown name is taken from the device text, so it is padded to DeviceNameLength.
        localShownNames_[std::size_t(LocalCount)] = DeviceRowTexts(row)[0];
        ++LocalCount;
        ++copied;
    }
    return copied;
}

void CableDictionary::ReplaceDeviceRecord(int target, int localRow)
{
    if (target < 0 || target >= DeviceCount || localRow < 0 || localRow >= LocalCount)
        return;
    TCableRecord &record = DeviceTable[std::size_t(target)];
    const TCableRecord &local = LocalTable[std::size_t(localRow)];
    record.Name = local.Name;
    record.R = local.R;
    record.Kuk = local.Kuk;
    // The device row keeps its Page and is marked Changed, so the next write overwrites that same
    // page.
    record.Changed = 1;
}

void CableDictionary::ReplaceLocalRecord(int target, int deviceRow)
{
    if (target < 0 || target >= LocalCount || !DeviceRowHoldsRecord(deviceRow))
        return;
    const TCableRecord &device = DeviceTable[std::size_t(deviceRow)];
    LocalTable[std::size_t(target)] = TCableRecord{device.Name, device.Kuk, device.R, 0, 0};
    localShownNames_[std::size_t(target)] = DeviceRowTexts(deviceRow)[0];
}

bool CableDictionary::InsertLocalRecord(int target, int deviceRow)
{
    // A target equal to LocalCount appends the record. The rows from target onward each move down
    // by one before the record goes in.
    if (LocalCount >= TableSize || target < 0 || target > LocalCount || !DeviceRowHoldsRecord(deviceRow))
        return false;
    for (int row = LocalCount; row > target; --row) {
        LocalTable[std::size_t(row)] = LocalTable[std::size_t(row - 1)];
        localShownNames_[std::size_t(row)] = localShownNames_[std::size_t(row - 1)];
    }
    ++LocalCount;
    const TCableRecord &device = DeviceTable[std::size_t(deviceRow)];
    LocalTable[std::size_t(target)] = TCableRecord{device.Name, device.Kuk, device.R, 0, 0};
    localShownNames_[std::size_t(target)] = DeviceRowTexts(deviceRow)[0];
    return true;
}

QList<int> CableDictionary::DeviceRowsNamed(const QString &name) const
{
    QList<int> rows;
    for (int row = 0; row < DeviceCount; ++row) {
        // The match is exact and case-sensitive, and only rows that hold a record count.
        if (DeviceRowHoldsRecord(row) && DeviceTable[std::size_t(row)].Name == name)
            rows << row;
    }
    return rows;
}

QList<int> CableDictionary::LocalRowsNamed(const QString &name) const
{
    QList<int> rows;
    for (int row = 0; row < LocalCount; ++row) {
        if (LocalTable[std::size_t(row)].Name == name)
            rows << row;
    }
    return rows;
}

QList<int> CableDictionary::DeviceRowsWithNames() const
{
    QList<int> rows;
    for (int row = 0; row < DeviceCount; ++row) {
        // Returns the rows that hold a record with a non-empty name, in table order.
        if (DeviceRowHoldsRecord(row) && !DeviceTable[std::size_t(row)].Name.isEmpty())
            rows << row;
    }
    return rows;
}
