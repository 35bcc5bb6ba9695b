// A language file from outside: loaded the way the program loads one, then every table it
// filled is read the way the form translator and the message look-ups read it.
#include "FuzzInput.h"

#include "localisation/Localize.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::MemoryFile file(data, size);
    LoadLanguageFile(file.path(), QStringLiteral("fuzz"));
    const LanguageTables &tables = CurrentLanguage();
    if (int(tables.components().size()) > LanguageTables::MaxComponents
        || int(tables.forms().size()) > LanguageTables::MaxForms)
        fuzz::broken("a table beyond its capacity");
    for (const LocComponentEntry &entry : tables.components()) {
        if (entry.formIndex < 0 || entry.formIndex >= int(tables.forms().size()))
            fuzz::broken("a component of a form that is not in the table");
        if (entry.kind == LocKind::TableHeader)
            (void)tables.stringList(entry.text.toInt());
    }
    for (const LocFormEntry &form : tables.forms())
        (void)tables.findFormFor(form.name);
    for (const int number : {0, 1, 2, 62, 999, 1000, -1})
        (void)GetMsg(QStringLiteral("default"), number);
    for (const char *name : {"TDRParams", "L", ""})
        (void)GetArrayValue(QString::fromLatin1(name));
    (void)GetHelpFileName();
    (void)GetLanguageName();
    return 0;
}
