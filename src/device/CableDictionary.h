#pragma once
// The cable dictionary's two tables and everything about them that needs no window: the device
// table (the cable-type pages stored in the reflectometer, read with command 0x05 and written
// with command 0x06) and the local table (a cable list kept in a text file), the dictionary
// file format, the row texts both lists show, and the rules for deleting, copying and dropping
// records between the tables. The dictionary window (DictCableForm) derives from it, so other
// windows read the device table as DictCable->DeviceTable and DictCable->DeviceCount.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class LinkProgressBar;

// One cable type, in either table.
struct TCableRecord {
    QString Name;             // at most 16 characters; typed and file-loaded names are cut to 15
    double Kuk = 0.0;         // velocity factor as the shortening coefficient c/v, whatever is shown
    double R = 0.0;           // 50.0 or 75.0; in the device table 255.0 marks an empty slot or a
                              // record deleted and not yet written
    std::uint8_t Changed = 0; // device table: 1 while the record must still be written
    int Page = 0;             // device table: the page (1..200) it was read from and is written to
};

namespace cabledict {
inline constexpr int TableSize = 200;           // device pages, and records of the local table
inline constexpr int NameLength = 15;           // names typed or loaded from a file
inline constexpr int DeviceNameLength = 16;     // names the device holds
inline constexpr int ShownNameLength = 99;      // a loaded name field shows whole up to this
inline constexpr int CopyPageLimit = 100;       // copied records take a free page from 1 to this
inline constexpr double EmptySlot = 255.0;
inline constexpr double KukLowest = 1.0;        // the device's range of the shortening coefficient
inline constexpr double KukHighest = 3.0;

// The three texts after the row number: name, impedance, velocity factor (in the display mode).
QString impedanceText(double r);
QString kukText(double kuk);

// One line of a dictionary file as it was read: the record and the name its row shows (the
// whole name field, where the record keeps 15 characters).
struct FileLine {
    TCableRecord record;
    QString shownName;
};

// "name;impedance;factor": the name up to the first ';', the impedance and the factor as the
// leading numbers of the two fields after it (0 where there is none). A line that could not
// be shown, saved and read back as it stands gives none: a value that is not a finite number,
// or a name field with a control character.
std::optional<FileLine> parseFileLine(const QString &line);
// The records of a file in code page 866 whose lines end in CR LF, LF or a lone CR: those of
// its first 200 lines that parseFileLine takes.
QList<FileLine> parseFile(const QByteArray &bytes);
// The line "%s;%2.0f;%5.3f" of one record in code page 866 (without its line end). A ';' in the
// name is written as ',' so that the line keeps its three fields; characters that code page
// 866 lacks are written as '?'.
QByteArray fileLine(const TCableRecord &record);
// One line per record with a name, each ended by CR LF.
QByteArray fileBytes(const QList<TCableRecord> &records);

// Reads a dictionary file (its first 200 lines, whatever their length and line ends); false
// when it cannot be read or is no regular file (a named pipe, a device).
bool readFile(const QString &path, QList<FileLine> &lines);
// Replaces the file with the records' lines in one step; false when that failed, and the old
// file is then left as it was.
bool writeFile(const QString &path, const QList<TCableRecord> &records);

// Whether the device can take the record as it stands: impedance 50 or 75 and a velocity factor
// from 1.0 to 3.0. (A deleted record goes out as an empty page and needs no check.)
bool deviceAccepts(const TCableRecord &record);
} // namespace cabledict

class CableDictionary
{
public:
    // How the last device reading ended.
    enum class ReadOutcome { Read, NoDevice, LinkFailed };
    // Why a copy into the device table stopped before its last record.
    enum class CopyStop { None, TableFull, DuplicateName, NoFreePage, NoDevice };
    struct CopyOutcome {
        int copied = 0;
        CopyStop stop = CopyStop::None;
        QString name;   // the record it stopped at
    };
    // How a write of the device table ended.
    struct WriteOutcome {
        bool checked = false;       // the device answered its check
        bool linkFailed = false;    // the link failed midway; nothing was sent after that
        QStringList refused;        // names the device refused
        QList<TCableRecord> invalid;   // not sent: impedance or factor out of the device's range
    };

    CableDictionary();
    virtual ~CableDictionary() = default;
    CableDictionary(const CableDictionary &) = delete;
    CableDictionary &operator=(const CableDictionary &) = delete;

    // Reads pages 1 to 200 from the device. The table is taken only when the whole reading
    // succeeded: without a device, or when the link fails midway, the table stays as it was.
    // Afterwards records 0..DeviceCount-1 are the delivered pages in rising page order, and
    // every slot beyond them is empty (R 255.0, no name).
    bool ReadFromDevice();
    ReadOutcome LastReadOutcome() const { return lastRead_; }
    // Empties the device table: without a device that answers, an earlier device's table must
    // not pass for the current one.
    void ForgetDeviceTable();

    // Writes every changed device record to its page, without asking. A refusal by the device
    // leaves the record changed and goes on; a link failure stops. Deleted records that the
    // device emptied leave the table and the records after them close up.
    WriteOutcome WriteChangedRecords();

    // Device row texts: rows without a record and deleted records show empty texts.
    QStringList DeviceRowTexts(int row) const;
    QStringList LocalRowTexts(int row) const;
    // Whether a device row holds a record (one that is not deleted).
    bool DeviceRowHoldsRecord(int row) const;
    // The device row (other than skipRow) whose shown name, trimmed, is the name; -1 for none.
    int FindDeviceRowByName(const QString &name, int skipRow = -1) const;
    // The smallest page from 1 to 100 that no device record uses; 0 when none is free.
    int FreeDevicePage() const;

    // Loading and saving the local table's records.
    void SetLocalLines(const QList<cabledict::FileLine> &lines);
    QList<TCableRecord> LocalRecords() const;

    // Editing: a typed name (cut to 15) or factor (c/v), or an impedance, into a record; device
    // records become changed.
    void SetDeviceName(int row, const QString &typed);
    void SetLocalName(int row, const QString &typed);
    void SetKuk(bool device, int row, double kuk);
    void SetImpedance(bool device, int row, double r);
    // A new local record "Новый тип кабеля", 50 ohm, factor 1.0; false when the table is full.
    bool AppendNewLocalRecord(const QString &name);

    // Delete: local rows leave the table and the rest close up; device rows are marked deleted
    // (name emptied, R 255.0, changed) and leave the table when the table is written.
    void DeleteLocalRows(QList<int> rows);
    void DeleteDeviceRows(const QList<int> &rows);

    // Copies selected rows (taken in row order) to the end of the other table.
    CopyOutcome CopyLocalToDevice(QList<int> rows);
    // Rows without a record are passed over; returns the number copied, and stops at a full
    // local table (tableFull then set).
    int CopyDeviceToLocal(QList<int> rows, bool *tableFull = nullptr);

    // Drops: the record of a local row replaces device record `target` (its page stays), and a
    // device record replaces local record `target` or is inserted before local row `target`.
    void ReplaceDeviceRecord(int target, int localRow);
    void ReplaceLocalRecord(int target, int deviceRow);
    bool InsertLocalRecord(int target, int deviceRow);
    // Device records / local records whose name equals the name exactly.
    QList<int> DeviceRowsNamed(const QString &name) const;
    QList<int> LocalRowsNamed(const QString &name) const;
    // The device rows whose slot holds a non-empty name (Ctrl+A in the device list).
    QList<int> DeviceRowsWithNames() const;

    int DeviceCount = 0;
    int LocalCount = 0;
    std::array<TCableRecord, cabledict::TableSize> DeviceTable{};
    std::array<TCableRecord, cabledict::TableSize> LocalTable{};
    // The main window's progress bar, moved while the device table is read and written.
    LinkProgressBar *ProgressBar = nullptr;

private:
    void showProgress(int maximum);
    void moveProgress(int position);
    void hideProgress();
    void clearSlotsFrom(int first);
    using Table = std::array<TCableRecord, cabledict::TableSize>;
    static void clearSlots(Table &table, int first);
    // On the device's thread: writes the changed records of the table given.
    WriteOutcome writeChangedRecords(Table &table, int &count);

    // What each local row shows as its name (the whole name field after a file load).
    std::array<QString, cabledict::TableSize> localShownNames_{};
    ReadOutcome lastRead_ = ReadOutcome::Read;
};
