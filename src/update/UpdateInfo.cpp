/*
 * Reads the update server's info texts and turns download addresses into local file names.
 * SplitInfoLines cuts a text into lines. ParseSoftwareInfo and FirmwareGroupsFor pick fields out
 * of those lines by position and language, and IsNewerVersion compares version texts after
 * SplitVersionParts has cut them into parts. SafeLocalName decodes an address's last path segment
 * and records why it refuses it, and RefusedNameText turns that LocalName into the status text.
 * FirmwareDeviceInfo builds the module records a firmware check compares packages with, and
 * FirmwareUserAgent reads its version numbers from those records.
 */
#include "update/UpdateInfo.h"

#include <QUrl>

namespace {

constexpr QChar Quote = u'"';
constexpr QChar Dot = u'.';

bool isBlank(QChar c)
{
    // NUL (0) is not a blank here; SplitVersionParts cuts the text at the first NUL before this is
    // asked.
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// A part in double quotes: doubled quotes inside stand for one; the part ends at the closing
// quote or at the end of the text. `at` is on the opening quote and ends past the closing one.
QString quotedPart(const QString &text, qsizetype &at)
{
    QString part;
    ++at;
    while (at < text.size()) {
        if (text[at] == Quote) {
            // A doubled quote stands for one quote: for the text "a""b" the part is a"b, and at
            // ends past the last quote.
            if (at + 1 < text.size() && text[at + 1] == Quote) {
                part += Quote;
                at += 2;
                continue;
            }
            // A single quote closes the part; moving past it lets the caller go on with what
            // follows.
            ++at;
            break;
        }
        part += text[at++];
    }
    return part;
}

// Anything toInt rejects, such as an empty part, letters or a value out of int's range, yields
// notANumber, so each caller chooses its own fallback.
int partValue(const QString &part, int notANumber)
{
    bool ok = false;
    const int value = part.toInt(&ok, 10);
    return ok ? value : notANumber;
}

struct GeometryByKind {
    std::uint16_t kind;
    std::uint16_t first;
    std::uint16_t second;
};
// FirmwareDeviceInfo overwrites a record's two factors with the pair for its kind; a kind not
// listed keeps the factors it came with.
constexpr GeometryByKind KnownGeometries[] = {{1, 268, 1032}, {2, 127, 1032}, {3, 224, 1032}};
constexpr int FirmwareModuleCount = 3;

// Compared without regard to letter case, so "FETCHWRIGHT.INI" is refused too.
const QString UpdaterSettingsFile = QStringLiteral("Fetchwright.ini");

// What the file system takes in a name besides "/" and NUL, and its longest name in bytes.
#ifdef Q_OS_WIN
const QString FileSystemRefuses = QStringLiteral("<>:\"|?*");
constexpr bool TrailingRefused = true;   // a name ending in "." or " " is cut short
#else
const QString FileSystemRefuses;
constexpr bool TrailingRefused = false;
#endif
// Counted in UTF-8 bytes: a Cyrillic name of 128 letters is 256 bytes and already too long.
constexpr qsizetype LongestFileName = 255;

} // namespace

// A CR followed directly by LF is one break, so "a\r\nb" gives two lines; "a\n\nb" keeps the empty
// middle line and gives three.
QStringList SplitInfoLines(const QString &text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            lines.append(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A text that does not end in a break still gives its last line; an empty text gives no lines.
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

QStringList SplitVersionParts(const QString &version)
{
    // A NUL ends the text, as it ends the server's single-byte string.
    const qsizetype nul = version.indexOf(QChar(u'\0'));
    const QString text = nul < 0 ? version : version.left(nul);
    QStringList parts;
    qsizetype at = 0;
    const auto skipBlanks = [&] {
        while (at < text.size() && isBlank(text[at]))
            ++at;
    };
    // Leading blanks are skipped, so " 1.2" splits like "1.2".
    skipBlanks();
    while (at < text.size()) {
        if (text[at] == Quote) {
            parts.append(quotedPart(text, at));
        } else {
            const qsizetype start = at;
            // An unquoted part runs to the next blank or dot, so a dot at a part's start gives an
            // empty part: "1..2" gives "1", "" and "2".
            while (at < text.size() && !isBlank(text[at]) && text[at] != Dot)
                ++at;
            parts.append(text.mid(start, at - start));
        }
        skipBlanks();
        if (at < text.size() && text[at] == Dot) {
            // A trailing dot adds an empty last part, so "1.2." has three parts and counts as
            // longer than "1.2".
            if (at + 1 == text.size())
                parts.append(QString());
            ++at;
            skipBlanks();
        }
    }
    return parts;
}

// The number of parts decides first: with own "1.2" and server "1.1.0" the server is newer (3
// parts against 2) although 1.1 is below 1.2.
bool IsNewerVersion(const QString &ownVersion, const QString &serverVersion)
{
    const QStringList own = SplitVersionParts(ownVersion);
    const QStringList server = SplitVersionParts(serverVersion);
    if (own.size() != server.size())
        return server.size() > own.size();
    for (qsizetype i = 0; i < own.size(); ++i) {
        const int ownPart = partValue(own[i], 0);
        // The fallbacks differ, so a server part "x" (-1) loses against an own part "2", and an
        // own "x" (0) against a server "0" is a tie that goes on to the next part.
        const int serverPart = partValue(server[i], -1);
        if (serverPart != ownPart)
            return serverPart > ownPart;
    }
    // Equal versions, including two empty texts, are not newer.
    return false;
}

LocalName SafeLocalName(const QString &address)
{
    // The segment is cut from the encoded path, so an encoded "/" stays inside it and is
    // refused below.
    const QString path = QUrl(address).path(QUrl::FullyEncoded);
    LocalName local;
    local.segment = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(u'/') + 1).toLatin1());
    const QString &name = local.segment;
    // The refusal leaves name empty but keeps segment, so RefusedNameText can show what was
    // refused.
    const auto refuse = [&local](NameRefusal why) {
        local.refusal = why;
        return local;
    };
    if (name.isEmpty())
        return refuse(NameRefusal::Empty);
    if (name.startsWith(Dot))
        return refuse(NameRefusal::Hidden);
    // The checks run in this order, so a name holding both a separator and a control character
    // reports Separator.
    for (const QChar c : name) {
        // A "/" can only come from an encoded %2F, since a raw one ended the segment; "\" is
        // refused on every platform.
        if (c == u'/' || c == u'\\')
            return refuse(NameRefusal::Separator);
        if (c.category() == QChar::Other_Control)
            return refuse(NameRefusal::Control);
        // Outside Windows FileSystemRefuses is empty, so this check refuses nothing there.
        if (FileSystemRefuses.contains(c))
            return refuse(NameRefusal::Unsupported);
    }
    // The length and trailing-character checks come after the character checks, so a long name
    // with a control character reports Control.
    if (name.toUtf8().size() > LongestFileName || (TrailingRefused && (name.endsWith(Dot) || name.endsWith(u' '))))
        return refuse(NameRefusal::Unsupported);
    if (name.compare(UpdaterSettingsFile, Qt::CaseInsensitive) == 0)
        return refuse(NameRefusal::UpdaterSettings);
    local.name = name;
    return local;
}

QString RefusedNameText(const LocalName &refused)
{
    QString reason;
    switch (refused.refusal) {
    case NameRefusal::None:
        // None gives an empty text, so the function can be called on any LocalName.
        return {};
    case NameRefusal::Empty:
        reason = QStringLiteral("адрес не называет файл");
        break;
    case NameRefusal::Hidden:
        reason = QStringLiteral("имя начинается с точки");
        break;
    case NameRefusal::Separator:
        reason = QStringLiteral("имя содержит разделитель папок");
        break;
    case NameRefusal::Control:
        reason = QStringLiteral("имя содержит управляющий символ");
        break;
    case NameRefusal::Unsupported:
        reason = QStringLiteral("такое имя файла недопустимо в файловой системе");
        break;
    case NameRefusal::UpdaterSettings:
        reason = QStringLiteral("это имя файла настроек программы обновления");
        break;
    }
    // Control characters would not show; the rest of the name says which file it was.
    QString shown = refused.segment;
    // Works on a copy, so the refused segment itself keeps its control characters.
    for (QChar &c : shown)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return QStringLiteral("Обновление не загружено: имя файла \u00AB%1\u00BB отклонено (%2).").arg(shown, reason);
}

SoftwareInfo ParseSoftwareInfo(const QStringList &lines, const QString &language)
{
    SoftwareInfo info;
    // value() yields an empty string for a missing line, so a text of fewer than two lines gives
    // empty fields instead of failing.
    info.version = lines.value(0);
    info.installerAddress = lines.value(1);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // A notes line matches when its first two characters equal the language; the address
        // starts at the fourth character, so with "en" the line "en=notes.txt" gives "notes.txt".
        if (lines[i].left(2) == language) {
            info.notesAddress = lines[i].mid(3);
            break;
        }
    }
    return info;
}

std::vector<FirmwareGroup> FirmwareGroupsFor(const QStringList &lines, const QString &language)
{
    std::vector<FirmwareGroup> groups;
    // Groups start every fourth line, and a group is looked at only when a line follows its first:
    // with 6 lines the group at 4 has only its test address.
    for (qsizetype first = 0; first + 1 < lines.size(); first += 4) {
        // Characters 2 and 3 are compared, so with "ru" a first line "[ru]" matches.
        if (lines[first].mid(1, 2) != language)
            continue;
        FirmwareGroup group;
        group.testAddress = lines[first + 1];
        if (first + 2 < lines.size())
            group.installAddress = lines[first + 2];
        if (first + 3 < lines.size())
            group.notesAddress = lines[first + 3];
        groups.push_back(std::move(group));
    }
    return groups;
}

TDeviceInfo FirmwareDeviceInfo(std::span<const TProg> modules)
{
    TDeviceInfo device;
    // programs always holds three records; modules beyond three are dropped and missing ones stay
    // default-constructed.
    device.programs.resize(FirmwareModuleCount);
    for (int i = 0; i < FirmwareModuleCount && i < int(modules.size()); ++i) {
        // A copy, so the known factors replace the given ones without touching the caller's
        // records.
        TProg record = modules[std::size_t(i)];
        for (const GeometryByKind &known : KnownGeometries) {
            if (record.Kind == known.kind) {
                record.GeometryFactor1 = known.first;
                record.GeometryFactor2 = known.second;
            }
        }
        device.programs[std::size_t(i)] = record;
    }
    return device;
}

QString SoftwareUserAgent(const QString &ownVersion)
{
    // The own version is put in as given, between fixed words.
    return QStringLiteral("Norvak_updater ") + ownVersion + QStringLiteral(" SW_v1");
}

std::optional<QString> FirmwareUserAgent(const TDeviceInfo &device)
{
    std::optional<QString> agent;
    for (const TProg &module : device.programs) {
        // Each kind-1 record overwrites the text, and the numbers appear in byte, word, code order
        // as decimal integers.
        if (module.Kind == 1)
            agent = QStringLiteral("Norvak_updater %1.%2.%3 FW_v1")
                        .arg(module.ModificationByte)
                        .arg(module.ModificationWord)
                        .arg(module.ModificationCode);
    }
    return agent;
}
