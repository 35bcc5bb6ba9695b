#pragma once
// The language layer: a language file ("<name>.loc" in "loc_interface/" beside the program,
// code page 1251) replaces the program's built-in Russian texts. Messages are looked up by
// number with the call site's default text; forms are translated by component name
// (LocalizeForm, in LocalizeForm.h).
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// What a component entry sets on its component.
enum class LocKind : quint8 {
    Caption = 0,
    Hint = 1,
    MenuItem = 2,
    MenuItemHint = 3,
    ReportCaption = 4,
    TableHeader = 5,
};

struct LocComponentEntry {
    int formIndex = 0;
    LocKind kind = LocKind::Caption;
    QString componentName;
    QString text;   // for TableHeader: the index of its string list, in decimal
};

struct LocFormEntry {
    QString name;
    QString caption;
    bool hasCaption = false;
};

struct LocListEntry {
    int listIndex = 0;
    QString name;
};

// The in-memory tables of one loaded language, with the capacities of the language format.
class LanguageTables
{
public:
    static constexpr int MaxComponents = 1000;
    static constexpr int MaxForms = 20;
    static constexpr int MaxNamedLists = 20;
    static constexpr int MaxStringLists = 100;
    static constexpr int MaxMessages = 1000;
    static constexpr int MaxKeyParts = 5;
    static constexpr int MaxValues = 15;

    void clear();
    // Processes one line of a language file; lines without "=" and unknown keys are ignored,
    // and a line that would overflow a table is dropped.
    void addLine(const QString &line);

    QString message(const QString &defaultText, int number) const;
    std::optional<QStringList> arrayValue(const QString &name) const;
    // The form entry that translates a form of this name, or -1.
    int findFormFor(const QString &formName) const;

    const std::vector<LocFormEntry> &forms() const { return forms_; }
    const std::vector<LocComponentEntry> &components() const { return components_; }
    const QStringList *stringList(int index) const;

    QString helpFileName;
    std::optional<int> kukUnitFromFile;   // set by a CONFIG.CDECLOC line

private:
    int formIndex(const QString &name);   // finds or adds; -1 when the table is full

    std::vector<LocComponentEntry> components_;
    std::vector<LocFormEntry> forms_;
    std::vector<LocListEntry> namedLists_;
    std::vector<QStringList> stringLists_;
    std::vector<int> messageNumbers_;     // message pair i holds text i
    QStringList messageTexts_;
};

// Splits a language line into its key parts and values; false for a line without "=".
bool splitLanguageLine(const QString &line, QStringList &keyParts, QStringList &values);

// Loads the language named by LocalInterfaceName under the key (the current user's value, or
// the local machine's when that is empty) from "<programFolder>/loc_interface/<name>.loc".
void LoadLanguage(const QString &keyPath, const QString &programFolder);
void LoadLanguage(const QString &keyPath);
// The most of a language file that is read: many times the largest language the tables hold.
inline constexpr qint64 LanguageFileSizeLimit = 4 * 1024 * 1024;

// Loads a language file by its path; the name makes the help file name "Help(<name>).chm".
// Only its first LanguageFileSizeLimit bytes count, to the last whole line among them.
void LoadLanguageFile(const QString &path, const QString &name);

QString GetMsg(const QString &defaultText, int number);
std::optional<QStringList> GetArrayValue(const QString &name);
QString GetHelpFileName();
// The name of the language in force: the loaded file's name, or "RU" while the built-in Russian
// texts are in force (no file, or one that could not be read).
QString GetLanguageName();

// The tables of the language in force, for the form translator.
const LanguageTables &CurrentLanguage();

// The language tables belong to the window's thread, which loads them ("Применить" in the
// settings). Another thread that shows texts (the device's) takes a snapshot of them on the
// window's thread with its work and reads messages from that while the work runs.
using LanguageSnapshot = std::shared_ptr<const LanguageTables>;
// On the window's thread: the tables in force, shared until the next load.
LanguageSnapshot CurrentLanguageSnapshot();
// GetMsg on the calling thread reads the snapshot while this object lives.
class LanguageForThread
{
public:
    explicit LanguageForThread(LanguageSnapshot snapshot);
    ~LanguageForThread();
    LanguageForThread(const LanguageForThread &) = delete;
    LanguageForThread &operator=(const LanguageForThread &) = delete;

private:
    LanguageSnapshot previous_;
};
// The snapshot the calling thread reads, if any.
LanguageSnapshot ThreadLanguageSnapshot();
