/*
 * Holds the interface language in one process-wide LanguageTables. LoadLanguageFile fills it from
 * a cp1251 ".loc" file, line by line through addLine. addLine sorts each "key.parts = values" line
 * into forms, components, string lists, messages and config settings, each up to a fixed limit.
 * Message and list lookups search from the end, so a later line with the same number or name wins.
 * A thread can install an immutable snapshot with LanguageForThread, after which GetMsg on that
 * thread reads the snapshot instead of the live tables.
 */
#include "localisation/Localize.h"

#include "localisation/Progcontrol.h"
#include "platform/CodePage.h"
#include "platform/Folders.h"
#include "platform/Logging.h"
#include "platform/Numbers.h"
#include "platform/RegularFile.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {
LanguageTables &tables()
{
    static LanguageTables current;
    return current;
}

// The name of the language in force: the loaded file's, or "RU" for the built-in Russian texts.
// The tables as a snapshot, made on first request after each load.
LanguageSnapshot &sharedTables()
{
    static LanguageSnapshot shared;
    return shared;
}

// Per thread; empty means GetMsg reads the process tables.
thread_local LanguageSnapshot threadTables;

QString &languageName()
{
    static QString name = QStringLiteral("RU");
    return name;
}

bool sameWord(const QString &a, const QString &b) { return a.toUpper() == b.toUpper(); }

// An unknown word gives nothing; addLine then treats the component as a caption.
std::optional<LocKind> kindOf(const QString &word)
{
    const QString upper = word.toUpper();
    if (upper == u"CAPTION") return LocKind::Caption;
    if (upper == u"HINT") return LocKind::Hint;
    if (upper == u"MENUITEM") return LocKind::MenuItem;
    if (upper == u"MENUITEMHINT") return LocKind::MenuItemHint;
    if (upper == u"QRCAPTION") return LocKind::ReportCaption;
    if (upper == u"TABLEHEADER") return LocKind::TableHeader;
    return std::nullopt;
}

// Without quotes, the whole trimmed text is one value. With quotes, each quoted piece is a value
// and text between pieces is dropped. An unclosed quote runs to the end, and unquoted text after
// the last closed quote is kept: `"a", "b"` gives a and b, and `"a" x` gives a and x.
QStringList parseValues(const QString &rawValue)
{
    QStringList values;
    const QString text = trimControls(rawValue);
    if (text.isEmpty())
        return values;
    if (!text.contains(u'"'))
        return {text};
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'"', at);
        if (open < 0) {
            const QString rest = trimControls(text.mid(at));
            if (!rest.isEmpty())
                values << rest;
            break;
        }
        const qsizetype close = text.indexOf(u'"', open + 1);
        if (close < 0) {
            values << text.mid(open + 1);
            break;
        }
        values << text.mid(open + 1, close - open - 1);
        at = close + 1;
    }
    return values;
}
} // namespace

bool splitLanguageLine(const QString &line, QStringList &keyParts, QStringList &values)
{
    // Only the first "=" splits, so values may contain more; the key's parts are split on "." and
    // trimmed.
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return false;
    keyParts.clear();
    for (const QString &part : line.left(equals).split(u'.'))
        keyParts << trimControls(part);
    values = parseValues(line.mid(equals + 1));
    if (values.size() > LanguageTables::MaxValues)
        values = values.mid(0, LanguageTables::MaxValues);
    return true;
}

void LanguageTables::clear()
{
    components_.clear();
    forms_.clear();
    namedLists_.clear();
    stringLists_.clear();
    messageNumbers_.clear();
    messageTexts_.clear();
    helpFileName.clear();
    kukUnitFromFile.reset();
}

// Finds a form by name regardless of case, or appends it; -1 once MaxForms forms exist.
int LanguageTables::formIndex(const QString &name)
{
    for (size_t i = 0; i < forms_.size(); ++i)
        if (sameWord(forms_[i].name, name))
            return int(i);
    if (int(forms_.size()) >= MaxForms)
        return -1;
    forms_.push_back({name, QString(), false});
    return int(forms_.size()) - 1;
}

void LanguageTables::addLine(const QString &line)
{
    QStringList parts;
    QStringList values;
    if (!splitLanguageLine(line, parts, values) || parts.isEmpty())
        return;
    const QString value1 = values.isEmpty() ? QString() : values.first();
    const QString group = parts[0].toUpper();

    if (group == u"FORM") {
        if (parts.size() < 2)
            return;
        const int form = formIndex(parts[1]);
        if (form < 0)
            return;
        // FORM.name.CAPTION sets the form's caption; FORM.form.component.kind adds a component;
        // other part counts are ignored.
        if (parts.size() == 3 && sameWord(parts[2], QStringLiteral("CAPTION"))) {
            forms_[form].hasCaption = true;
            forms_[form].caption = value1;
        } else if (parts.size() == 4) {
            if (int(components_.size()) >= MaxComponents)
                return;
            const LocKind kind = kindOf(parts[3]).value_or(LocKind::Caption);
            QString text = value1;
            // A table header keeps all its values in a string list; the component's text holds
            // that list's index, which stringList resolves.
            if (kind == LocKind::TableHeader) {
                if (int(stringLists_.size()) >= MaxStringLists)
                    return;
                stringLists_.push_back(values);
                text = QString::number(stringLists_.size() - 1);
            }
            components_.push_back({form, kind, parts[2], text});
        }
        return;
    }
    if (group == u"CONST") {
        if (parts.size() < 4 || !sameWord(parts[1], QStringLiteral("TEXT")))
            return;
        // CONST.TEXT.name.ARRAYVALUE stores a named list; CONST.TEXT.MSGn.VALUE stores message n.
        if (sameWord(parts[3], QStringLiteral("ARRAYVALUE"))) {
            if (int(namedLists_.size()) >= MaxNamedLists || int(stringLists_.size()) >= MaxStringLists)
                return;
            stringLists_.push_back(values);
            namedLists_.push_back({int(stringLists_.size()) - 1, parts[2]});
        } else if (parts[2].toUpper().startsWith(u"MSG") && sameWord(parts[3], QStringLiteral("VALUE"))) {
            if (int(messageNumbers_.size()) >= MaxMessages)
                return;
            // The message number is read from the text after "MSG" ("MSG24" gives 24); it is
            // rejected when it is not finite or does not fit an int.
            const double number = std::trunc(leadingNumber(QStringView(parts[2]).mid(3)));
            if (!std::isfinite(number) || std::abs(number) > 2147483647.0)
                return;
            messageNumbers_.push_back(int(number));
            messageTexts_ << value1;
        }
        return;
    }
    if (group == u"CONFIG" && parts.size() >= 2) {
        if (sameWord(parts[1], QStringLiteral("CDECLOC"))) {
            // EUROPE sets unit 1 and DEFUALT sets unit 0; any other value leaves the setting
            // unset, so the reset from LoadLanguageFile stands.
            if (sameWord(value1, QStringLiteral("EUROPE")))
                kukUnitFromFile = 1;
            else if (sameWord(value1, QStringLiteral("DEFUALT")))
                kukUnitFromFile = 0;
        } else if (sameWord(parts[1], QStringLiteral("HELPFILENAME"))) {
            helpFileName = value1;
        }
    }
}

QString LanguageTables::message(const QString &defaultText, int number) const
{
    // Searched from the end, so when a file repeats a number its last text is used.
    for (size_t i = messageNumbers_.size(); i-- > 0;)
        if (messageNumbers_[i] == number)
            return messageTexts_[qsizetype(i)];
    return defaultText;
}

std::optional<QStringList> LanguageTables::arrayValue(const QString &name) const
{
    for (size_t i = namedLists_.size(); i-- > 0;)
        if (sameWord(namedLists_[i].name, name))
            return stringLists_[size_t(namedLists_[i].listIndex)];
    return std::nullopt;
}

int LanguageTables::findFormFor(const QString &formName) const
{
    const QString upper = formName.toUpper();
    // A name with an underscore also matches the form named by its part before the first
    // underscore ("MAIN_2" finds "MAIN"); the first entry matching either way is returned.
    const qsizetype underscore = upper.indexOf(u'_');
    for (size_t i = 0; i < forms_.size(); ++i) {
        const QString entry = forms_[i].name.toUpper();
        if (entry == upper)
            return int(i);
        if (underscore > 0 && entry == upper.left(underscore))
            return int(i);
    }
    return -1;
}

const QStringList *LanguageTables::stringList(int index) const
{
    if (index < 0 || index >= int(stringLists_.size()))
        return nullptr;
    return &stringLists_[size_t(index)];
}

void LoadLanguageFile(const QString &path, const QString &name)
{
    // Dropping the snapshot makes the next CurrentLanguageSnapshot copy the new tables; threads
    // holding the old one keep it alive through the shared pointer.
    sharedTables().reset();
    LanguageTables &current = tables();
    current.clear();
    SetKukUnit(0);
    // A default help name is set before reading, so a CONFIG.HELPFILENAME line in the file can
    // override it.
    current.helpFileName = QStringLiteral("Help(") + name + QStringLiteral(").chm");

    // The name stays "RU" unless the file opens; on failure the tables remain cleared and the
    // built-in default texts are used.
    languageName() = QStringLiteral("RU");
    QFile file;
    // A named pipe of the language's name would hold the program before its window appears.
    if (!openRegularFile(file, path)) {
        // Warns only when the path exists but could not be opened as a regular file; a missing
        // file is silent.
        if (QFileInfo::exists(path))
            qCWarning(lcLocalisation) << "language file not read, built-in texts used:" << QDir::toNativeSeparators(path);
        return;
    }
    languageName() = name;
    // Only the start of a larger file is read, as far as its last whole line: the tables are
    // full long before, and the window waits while the file is read.
    QByteArray all = file.read(LanguageFileSizeLimit + 1);
    if (all.size() > LanguageFileSizeLimit) {
        all.truncate(LanguageFileSizeLimit);
        all.truncate(all.lastIndexOf('\n') + 1);
    }
    for (QByteArray bytes : all.split('\n')) {
        // Strips CR from CRLF line ends before decoding the line from cp1251.
        while (bytes.endsWith('\r'))
            bytes.chop(1);
        current.addLine(fromCp1251(bytes));
    }
    if (current.kukUnitFromFile)
        SetKukUnit(*current.kukUnitFromFile);
}

void LoadLanguage(const QString &keyPath, const QString &programFolder)
{
    const QString name = SettingsStore::readUserThenMachine(keyPath, QStringLiteral("LocalInterfaceName"));
    const QString path = QDir(programFolder).filePath(QStringLiteral("loc_interface/") + name + QStringLiteral(".loc"));
    LoadLanguageFile(path, name);
}

void LoadLanguage(const QString &keyPath) { LoadLanguage(keyPath, ProgramFolder()); }

// A snapshot installed for this thread takes precedence; GetArrayValue and GetHelpFileName below
// always read the process tables.
QString GetMsg(const QString &defaultText, int number)
{
    if (threadTables)
        return threadTables->message(defaultText, number);
    return tables().message(defaultText, number);
}

std::optional<QStringList> GetArrayValue(const QString &name) { return tables().arrayValue(name); }

QString GetHelpFileName() { return tables().helpFileName; }

QString GetLanguageName() { return languageName(); }

const LanguageTables &CurrentLanguage() { return tables(); }

LanguageSnapshot CurrentLanguageSnapshot()
{
    LanguageSnapshot &shared = sharedTables();
    // Copied once after each load and shared afterward; being const, no holder can change it.
    if (!shared)
        shared = std::make_shared<const LanguageTables>(tables());
    return shared;
}

// Keeps the thread's previous snapshot and restores it in the destructor, so nested scopes unwind
// in order.
LanguageForThread::LanguageForThread(LanguageSnapshot snapshot) : previous_(std::move(threadTables))
{
    threadTables = std::move(snapshot);
}

LanguageForThread::~LanguageForThread()
{
    threadTables = std::move(previous_);
}

LanguageSnapshot ThreadLanguageSnapshot()
{
    return threadTables;
}
