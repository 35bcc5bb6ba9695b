#pragma once
// The program's registry keys, kept as INI files. The current user's key
// "Software\Norvak\RQ62C\Halvoscope" is <config>/Norvak/RQ62C/Halvoscope.conf under the user's
// config folder; the local machine's key is the same file in the first system config folder
// that holds it (XDG_CONFIG_DIRS, then /etc/xdg), read only. Fallbacks between the two are the
// program's own (SettingsStore::readUserThenMachine), never QSettings' automatic ones.
#include <QMap>
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

// The product key every part of the program keeps its settings under.
inline constexpr const char *ProductKey = "Software\\Norvak\\RQ62C\\Halvoscope";

class SettingsStore
{
public:
    enum class Root { CurrentUser, LocalMachine };

    explicit SettingsStore(const QString &keyPath = QString::fromLatin1(ProductKey),
                           Root root = Root::CurrentUser);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // The file that holds a key under a root.
    static QString filePathFor(const QString &keyPath, Root root);

    bool valueExists(const QString &name) const;
    // Missing values read as the given default; a value that is not a number reads as the default.
    QString readString(const QString &name, const QString &defaultValue = QString()) const;
    int readInteger(const QString &name, int defaultValue = 0) const;
    bool readBool(const QString &name, bool defaultValue = false) const;

    // Writes are ignored for the local machine's key, which the program never changes. They
    // reach the file at the next flush, or when the store that wrote them ends; after a failed
    // flush they stay pending (and are read) until a later flush writes them.
    void writeString(const QString &name, const QString &value);
    void writeInteger(const QString &name, int value);
    void writeBool(const QString &name, bool value);

    // Writes the values and flushes them with whatever else is pending. When the flush fails
    // they are taken back: none of them is read or written later, and what was pending before
    // them stays pending. For choices the user makes together and may abandon (the settings
    // dialog). False when they could not be written.
    bool writeTogether(const QMap<QString, QString> &values);

    // Writes pending changes to disk now; true when the file is in good order. The new file is
    // written beside the old one (SafeSave's temporary, held until it replaces the old one) and
    // replaces it only once it reads back whole: after a failure (a full disk) the old file is
    // as it was, the changes stay pending and the result is false. A settings file that is no
    // regular file is never replaced. Nothing is written outside the settings file's folder (no
    // temporary folder is used), and what a save ended by a kill left there goes at the next.
    bool flush();

    // A string of the current user's key, or of the local machine's key when the user's value
    // is empty or missing (the language name, for example).
    static QString readUserThenMachine(const QString &keyPath, const QString &name);

    // Creates the key when missing (the toolbar components do this for foreign product keys).
    static void createKey(const QString &keyPath);

private:
    QVariant value(const QString &name) const;
    void write(const QString &name, const QString &value);

    Root root_;
    QString path_;
    bool wrote_ = false;
    // Reads the file; never written through, since its own sync() can replace the file with
    // an empty one and report no error. None when the file is no regular file: the values then
    // read as their defaults.
    std::unique_ptr<QSettings> settings_;
};
