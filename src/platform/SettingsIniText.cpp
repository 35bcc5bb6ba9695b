#include "platform/SettingsIniText.h"

#include <QDataStream>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringEncoder>
#include <QStringList>

namespace {
constexpr char HexDigits[] = "0123456789ABCDEF";

bool isAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A key or section name: letters, digits, "_", "-" and "." as they are, a further "/" as "\",
// other characters as "%XX" or "%UXXXX".
void appendEscapedKey(const QString &key, QByteArray &out)
{
    for (const QChar character : key) {
        const char16_t c = character.unicode();
        if (c == u'/') {
            out += '\\';
        } else if (isAsciiLetterOrDigit(c) || c == u'_' || c == u'-' || c == u'.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += HexDigits[c / 16];
            out += HexDigits[c % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += HexDigits[(c >> shift) & 0xF];
        }
    }
}

// One text value. The "@" forms that carry bytes keep every character above 0x7E as "\xXX",
// other texts are UTF-8; a hex digit after a "\x" or "\0" escape is escaped too, so that it is
// not read as part of it.
void appendEscapedText(const QString &text, QByteArray &out)
{
    const bool utf8 = !(text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("))
                        || text.startsWith(QLatin1String("@DateTime(")));
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfHexDigit = false;
    for (const QChar character : text) {
        const char16_t c = character.unicode();
        if (c == u';' || c == u',' || c == u'=')
            needsQuotes = true;
        if (escapeNextIfHexDigit && isHexDigit(c)) {
            out += "\\x" + QByteArray::number(uint(c), 16);
            continue;
        }
        escapeNextIfHexDigit = false;
        switch (c) {
        case u'\0':
            out += "\\0";
            escapeNextIfHexDigit = true;
            break;
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && !utf8)) {
                out += "\\x" + QByteArray::number(uint(c), 16);
                escapeNextIfHexDigit = true;
            } else if (utf8) {
                out += QByteArray(toUtf8(QStringView(&character, 1)));   // a surrogate pair is joined across calls
            } else {
                out += char(c);
            }
        }
    }
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// A single value as the text QSettings writes for it.
QString variantText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QStringLiteral("@ByteArray(") + QLatin1String(value.toByteArray()) + u')';
    case QMetaType::QKeySequence:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        const QString text = value.toString();
        if (text.contains(QChar::Null))
            return QStringLiteral("@String(") + text + u')';
        return text.startsWith(u'@') ? QStringLiteral("@") + text : text;
    }
    case QMetaType::QRect: {
        const QRect rect = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", rect.x(), rect.y(), rect.width(), rect.height());
    }
    case QMetaType::QSize: {
        const QSize size = value.toSize();
        return QString::asprintf("@Size(%d %d)", size.width(), size.height());
    }
    case QMetaType::QPoint: {
        const QPoint point = value.toPoint();
        return QString::asprintf("@Point(%d %d)", point.x(), point.y());
    }
    default:
        break;
    }
    // Any other kind goes as QSettings streams it, a date and time in a later stream version.
    const bool dateTime = value.metaType().id() == QMetaType::QDateTime;
    QByteArray streamed;
    {
        QDataStream stream(&streamed, QIODevice::WriteOnly);
        stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
        stream << value;
    }
    return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QLatin1String(streamed) + u')';
}

void appendValue(const QVariant &value, QByteArray &out)
{
    // A list of one value other than a text list is written as a value of its own kind.
    const int kind = value.metaType().id();
    if (kind != QMetaType::QStringList && !(kind == QMetaType::QVariantList && value.toList().size() != 1)) {
        appendEscapedText(variantText(value), out);
        return;
    }
    const QVariantList items = value.toList();
    if (items.isEmpty()) {
        out += "@Invalid()";   // an empty list; an empty text would read as a list of one
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        appendEscapedText(variantText(items.at(i)), out);
    }
}
} // namespace

QByteArray settingsIniText(const QMap<QString, QVariant> &values)
{
    // Section, then key within it, both in QString order.
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
        if (value.key().isEmpty())
            continue;
        // A key of slashes alone is the root section's key of no name.
        const QString key = value.key().split(u'/', Qt::SkipEmptyParts).join(u'/');
        const qsizetype slash = key.indexOf(u'/');
        sections[slash < 0 ? QString() : key.left(slash)].insert(key.mid(slash + 1), value.value());
    }
    QByteArray text;
    for (auto section = sections.constBegin(); section != sections.constEnd(); ++section) {
        if (section != sections.constBegin())
            text += '\n';
        QByteArray name;
        appendEscapedKey(section.key(), name);
        if (name.isEmpty())
            text += "[General]";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            text += "[%General]";   // a section of that name, apart from the root keys
        else
            text += '[' + name + ']';
        text += '\n';
        for (auto value = section->constBegin(); value != section->constEnd(); ++value) {
            appendEscapedKey(value.key(), text);
            text += '=';
            appendValue(value.value(), text);
            text += '\n';
        }
    }
    return text;
}
