// Reading language files: message lookup, form and component entries, named lists, CONFIG
// keys, the table capacities and the registry name of the language.
#include "localisation/Localize.h"
#include "localisation/Progcontrol.h"
#include "platform/SettingsStore.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// What one row of the reader table asks of the loaded tables.
QString query(const QString &what, const QString &argument)
{
    // Each branch reads the tables left by the latest LoadLanguageFile or LoadLanguage call, so a
    // row's query runs only after its load.
    const LanguageTables &language = CurrentLanguage();
    if (what == u"msg")
        return GetMsg(QStringLiteral("<default>"), argument.toInt());
    if (what == u"formCaption") {
        const int form = language.findFormFor(argument);
        // "<no form>" when findFormFor finds nothing; otherwise the caption with "<no caption>"
        // appended when hasCaption is false, which tells a form registered without a caption line
        // apart from one with an empty caption.
        return form < 0 ? QStringLiteral("<no form>")
                        : language.forms()[size_t(form)].caption + (language.forms()[size_t(form)].hasCaption ? "" : "<no caption>");
    }
    if (what == u"component") {
        // "name/kind" -> text; for table headers the list's texts joined by "|"
        for (const LocComponentEntry &entry : language.components()) {
            // The kind is matched by its number: the rows below use 5 for TABLEHEADER, 3 for
            // MENUITEMHINT and 0 for an unrecognised last key part. A table header entry's text is
            // an index into the string lists.
            if (entry.componentName + u'/' + QString::number(int(entry.kind)) == argument)
                return entry.kind == LocKind::TableHeader ? language.stringList(entry.text.toInt())->join(u'|') : entry.text;
        }
        return QStringLiteral("<none>");
    }
    if (what == u"array") {
        const auto list = GetArrayValue(argument);
        return list ? list->join(u'|') : QStringLiteral("<none>");
    }
    if (what == u"kuk")
        return QString::number(GetKukUnit());
    if (what == u"help")
        return GetHelpFileName();
    if (what == u"counts")
        return QStringLiteral("%1 forms, %2 components").arg(language.forms().size()).arg(language.components().size());
    return QStringLiteral("<bad query>");
}
} // namespace

class LanguageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reader_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");

        // An unquoted value is trimmed at both ends but keeps its inner spaces; the dash also
        // checks that non-ASCII text survives the code page 1251 file.
        QTest::newRow("unquoted caption keeps the whole trimmed text")
            << QStringList{"FORM.MainForm.CAPTION =  Halvoscope — main window  "} << "formCaption" << "MainForm"
            << "Halvoscope — main window";
        QTest::newRow("three quoted table headers")
            << QStringList{"FORM.MainForm.ListView1.TABLEHEADER = \"Name\"  \"Length, m\" \"Date\""} << "component"
            << "ListView1/5" << "Name|Length, m|Date";
        // Unquoted text after the last closing quote becomes one value, "c d", inner space
        // included.
        QTest::newRow("text after the last quote is one more value")
            << QStringList{"CONST.TEXT.TDRParams.ARRAYVALUE = \"a\" \"b\" c d"} << "array" << "tdrparams" << "a|b|c d";
        // The expected list holds fifteen values, 2 through 16; the leading unquoted 1 is not
        // among them.
        QTest::newRow("at most fifteen values")
            << QStringList{"CONST.TEXT.L.ARRAYVALUE = 1 \"2\" \"3\" \"4\" \"5\" \"6\" \"7\" \"8\" \"9\" \"10\" \"11\" \"12\" \"13\" \"14\" \"15\" \"16\""}
            << "array" << "L" << "2|3|4|5|6|7|8|9|10|11|12|13|14|15|16";
        // An opening quote without a closing one takes the rest of the line, "b c".
        QTest::newRow("unclosed quote takes the rest")
            << QStringList{"CONST.TEXT.L.ARRAYVALUE = \"a\" \"b c"} << "array" << "L" << "a|b c";
        // Keys match in any case, and findFormFor finds the form stored from "mainform" when asked
        // for "MAINFORM"; only the value keeps its case.
        QTest::newRow("lower-case keys, value keeps its case")
            << QStringList{"form.mainform.caption=Main Form"} << "formCaption" << "MAINFORM" << "Main Form";
        // The last key part WHATEVER is not a known kind and is stored as kind 0.
        QTest::newRow("component kinds")
            << QStringList{"FORM.F.N1.MENUITEM=File", "FORM.F.N1.MENUITEMHINT=File hint", "FORM.F.B.HINT=Press",
                           "FORM.F.Q.QRCAPTION=Report", "FORM.F.X.WHATEVER=Taken as caption"}
            << "component" << "X/0" << "Taken as caption";
        QTest::newRow("menu item hint kind")
            << QStringList{"FORM.F.N1.MENUITEMHINT=File hint"} << "component" << "N1/3" << "File hint";
        // A FORM key with two parts registers the form without a caption, so the query shows an
        // empty caption followed by "<no caption>".
        QTest::newRow("two-part form key registers the form only")
            << QStringList{"FORM.Lonely = ignored"} << "formCaption" << "Lonely" << "<no caption>";
        // With five key parts only form F is registered; no component entry is made.
        QTest::newRow("five parts register the form and nothing else")
            << QStringList{"FORM.F.A.B.CAPTION = x"} << "counts" << "" << "1 forms, 0 components";
        QTest::newRow("message")
            << QStringList{"CONST.TEXT.MSG12.VALUE = \"Twelve\""} << "msg" << "12" << "Twelve";
        QTest::newRow("message given twice: the later wins")
            << QStringList{"CONST.TEXT.MSG5.VALUE = m", "CONST.TEXT.MSG5.VALUE = metres"} << "msg" << "5" << "metres";
        // An empty value is stored as an empty message, not treated as missing.
        QTest::newRow("empty value empties the message")
            << QStringList{"CONST.TEXT.MSG7.VALUE ="} << "msg" << "7" << "";
        QTest::newRow("missing message gives the default")
            << QStringList{"CONST.TEXT.MSG7.VALUE = x"} << "msg" << "8" << "<default>";
        // A message number that does not parse is read as 0.
        QTest::newRow("MSGxyz reads as message 0")
            << QStringList{"CONST.TEXT.MSGxyz.VALUE = zero"} << "msg" << "0" << "zero";
        // A CONST key with only three parts is ignored, so message 1 keeps the default.
        QTest::newRow("CONST with three parts does nothing")
            << QStringList{"CONST.TEXT.MSG1 = x"} << "msg" << "1" << "<default>";
        QTest::newRow("CDECLOC EUROPE") << QStringList{"CONFIG.CDECLOC = EUROPE"} << "kuk" << "" << "1";
        // The CDECLOC value matches in any case and may be quoted.
        QTest::newRow("CDECLOC europe in lower case") << QStringList{"config.cdecloc = \"europe\""} << "kuk" << "" << "1";
        // Only the exact word DEFAULT keeps the mode set by the earlier line.
        QTest::newRow("CDECLOC DEFAULT leaves the mode")
            << QStringList{"CONFIG.CDECLOC = EUROPE", "CONFIG.CDECLOC = DEFAULT"} << "kuk" << "" << "1";
        // DEFUALT does not match DEFAULT and sets the mode back to 0.
        QTest::newRow("CDECLOC DEFUALT resets it")
            << QStringList{"CONFIG.CDECLOC = EUROPE", "CONFIG.CDECLOC = DEFUALT"} << "kuk" << "" << "0";
        QTest::newRow("no CDECLOC: mode 0") << QStringList{"CONST.TEXT.MSG1.VALUE = x"} << "kuk" << "" << "0";
        QTest::newRow("help file name") << QStringList{"CONFIG.HELPFILENAME = \"Manual.chm\""} << "help" << "" << "Manual.chm";
        // Without HELPFILENAME the help name is built from the language name passed to the load,
        // here "test".
        QTest::newRow("help file from the language name") << QStringList{} << "help" << "" << "Help(test).chm";
        QTest::newRow("comments and lines without = are ignored")
            << QStringList{"; a comment", "", "just text", "CONST.TEXT.MSG2.VALUE=two"} << "msg" << "2" << "two";
        const QString longText(300, QChar(u'ж'));
        // Each ж is one byte in code page 1251, so the line is well over 300 bytes and must not be
        // cut.
        QTest::newRow("a 300-byte line is read whole")
            << QStringList{"CONST.TEXT.MSG97.VALUE = \"" + longText + "\""} << "msg" << "97" << longText;
    }

    void reader()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, what);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("test.loc"));
        testfiles::writeCp1251Lines(path, lines);
        SetKukUnit(1);   // each load starts again from mode 0
        LoadLanguageFile(path, QStringLiteral("test"));
        QCOMPARE(query(what, argument), expected);
    }

    void capacitiesAreHeldWithoutACrash()
    {
        QStringList lines;
        // Messages 0 to 1000; only 0 to 999 fit the message table.
        for (int i = 0; i < 1001; ++i)
            lines << QStringLiteral("CONST.TEXT.MSG%1.VALUE = m%1").arg(i);
        // 21 forms, one more than the form table is shown to hold.
        for (int i = 0; i < 21; ++i)
            lines << QStringLiteral("FORM.Form%1.CAPTION = caption %1").arg(i);
        // 101 table headers on Form1, each taking a component entry and a string list.
        for (int i = 0; i < 101; ++i)
            lines << QStringLiteral("FORM.Form1.T%1.TABLEHEADER = \"a\" \"b\"").arg(i);
        // This list comes after the table headers have used up the string lists.
        lines << QStringLiteral("CONST.TEXT.Many.ARRAYVALUE = \"x\"");
        // 1001 more captions on Form0 push the component count past MaxComponents.
        for (int i = 0; i < 1001; ++i)
            lines << QStringLiteral("FORM.Form0.C%1.CAPTION = c").arg(i);
        QTemporaryDir dir;
        testfiles::writeCp1251Lines(dir.filePath(QStringLiteral("big.loc")), lines);
        LoadLanguageFile(dir.filePath(QStringLiteral("big.loc")), QStringLiteral("big"));

        QCOMPARE(GetMsg(QStringLiteral("d"), 999), QStringLiteral("m999"));
        // Message 1000 was dropped, so the default comes back.
        QCOMPARE(GetMsg(QStringLiteral("d"), 1000), QStringLiteral("d"));
        QCOMPARE(int(CurrentLanguage().forms().size()), LanguageTables::MaxForms);
        // Form20, the 21st form, was not registered.
        QCOMPARE(CurrentLanguage().findFormFor(QStringLiteral("Form20")), -1);
        QCOMPARE(int(CurrentLanguage().components().size()), LanguageTables::MaxComponents);
        QVERIFY(GetArrayValue(QStringLiteral("Many")) == std::nullopt);   // the string lists were full
    }

    // A language file larger than any language is read only as far as its cap, to the last whole
    // line before it: what lies beyond counts for nothing (a file of gigabytes would hold the
    // window while it is read).
    void onlyTheStartOfALargeFileIsRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.loc"));
        QByteArray bytes = "CONST.TEXT.MSG28.VALUE = \"Error\"\r\n";
        const QByteArray filler(99, 'x');
        // Lines of 99 x's plus CRLF, 101 bytes each, are added until the file is within 20 bytes
        // of the limit, so the 69-byte MSG29 line starts no earlier than 20 bytes before the cap
        // and ends past it.
        while (bytes.size() < LanguageFileSizeLimit - 20)
            bytes += filler + "\r\n";
        // A line that the cap cuts in two, and one past it.
        bytes += "CONST.TEXT.MSG29.VALUE = \"" + QByteArray(40, 'c') + "\"\r\n";
        bytes += "CONST.TEXT.MSG30.VALUE = \"Beyond\"\r\n";
        testfiles::writeBytes(path, bytes);
        LoadLanguageFile(path, QStringLiteral("large"));
        // A file cut at the cap still loads under the name it was given.
        QCOMPARE(GetLanguageName(), QStringLiteral("large"));
        // The first line lies wholly inside the cap, so message 28 is read.
        QCOMPARE(GetMsg(QStringLiteral("Ошибка"), 28), QStringLiteral("Error"));
        QCOMPARE(GetMsg(QStringLiteral("cut"), 29), QStringLiteral("cut"));
        QCOMPARE(GetMsg(QStringLiteral("beyond"), 30), QStringLiteral("beyond"));
    }

    void arrayValueIsTheCallersCopy()
    {
        QTemporaryDir dir;
        testfiles::writeCp1251Lines(dir.filePath(QStringLiteral("a.loc")), {"CONST.TEXT.TDRParams.ARRAYVALUE = \"x\" \"y\""});
        LoadLanguageFile(dir.filePath(QStringLiteral("a.loc")), QStringLiteral("a"));
        const std::optional<QStringList> copy = GetArrayValue(QStringLiteral("TDRParams"));
        // Loading a file that does not exist replaces the tables.
        LoadLanguageFile(dir.filePath(QStringLiteral("none.loc")), QStringLiteral("none"));
        // The list obtained before the reload is still intact.
        QVERIFY(copy);
        QCOMPARE(*copy, (QStringList{"x", "y"}));
        // After that reload the array no longer exists.
        QVERIFY(!GetArrayValue(QStringLiteral("TDRParams")));
    }

    void languageNamedByTheRegistry()
    {
        QTemporaryDir programFolder;
        const QString key = QString::fromLatin1(ProductKey);
        // Nothing anywhere: built-in texts, "Help().chm", mode 0.
        SetKukUnit(1);
        // No settings and no loc_interface folder.
        LoadLanguage(key, programFolder.path());
        QCOMPARE(GetHelpFileName(), QStringLiteral("Help().chm"));
        QCOMPARE(GetMsg(QStringLiteral("Ошибка"), 28), QStringLiteral("Ошибка"));
        QCOMPARE(GetKukUnit(), 0);
        // With no language file the reported name is RU.
        QCOMPARE(GetLanguageName(), QStringLiteral("RU"));

        testfiles::writeCp1251Lines(programFolder.filePath(QStringLiteral("loc_interface/English.loc")),
                                    {"CONST.TEXT.MSG28.VALUE = \"Error\"", "CONFIG.CDECLOC = EUROPE"});
        // The machine's value serves while the user's is empty.
        testfiles::writeBytes(SettingsStore::filePathFor(key, SettingsStore::Root::LocalMachine),
                              "[General]\nLocalInterfaceName=English\n");
        // The setting names English, so loc_interface/English.loc under the program folder is
        // read.
        LoadLanguage(key, programFolder.path());
        QCOMPARE(GetMsg(QStringLiteral("Ошибка"), 28), QStringLiteral("Error"));
        QCOMPARE(GetHelpFileName(), QStringLiteral("Help(English).chm"));
        // Mode 1 comes from CDECLOC = EUROPE in English.loc.
        QCOMPARE(GetKukUnit(), 1);
        QCOMPARE(GetLanguageName(), QStringLiteral("English"));

        // The user's own choice wins; an unknown language falls back to the built-in texts.
        SettingsStore user(key);
        user.writeString(QStringLiteral("LocalInterfaceName"), QStringLiteral("Klingon"));
        QVERIFY(user.flush());
        LoadLanguage(key, programFolder.path());
        QCOMPARE(GetMsg(QStringLiteral("Ошибка"), 28), QStringLiteral("Ошибка"));
        // The help name uses the chosen name even though Klingon.loc does not exist.
        QCOMPARE(GetHelpFileName(), QStringLiteral("Help(Klingon).chm"));
        QCOMPARE(GetKukUnit(), 0);
        // With no file for the chosen language, the reported name falls back to RU.
        QCOMPARE(GetLanguageName(), QStringLiteral("RU"));
    }

    // A named pipe as the language file would hold the program before its window appears: the
    // built-in texts stay in force. A child loads it, so that a hang fails the test.
    void pipeAsTheLanguageFileLeavesTheBuiltInTexts()
    {
        QTemporaryDir programFolder;
        const QString key = QStringLiteral("Software\\Norvak\\PipeLanguage\\Halvoscope");
        SettingsStore user(key);
        user.writeString(QStringLiteral("LocalInterfaceName"), QStringLiteral("English"));
        QVERIFY(user.flush());
        const QString languageFile = programFolder.filePath(QStringLiteral("loc_interface/English.loc"));
        testfiles::makePipe(languageFile);
        // The child returns 0 only if the built-in texts are in force: name RU and message 28
        // equal to the text passed in. 60000 is the time limit passed to runInChild.
        const int outcome = testfiles::runInChild(
            [&] {
                LoadLanguage(key, programFolder.path());
                return GetLanguageName() == QStringLiteral("RU") && GetMsg(QStringLiteral("Ошибка"), 28) == QStringLiteral("Ошибка")
                    ? 0 : 1;
            },
            60000);
        QCOMPARE(outcome, 0);
        // The load must leave the pipe in place rather than replace it.
        QVERIFY(testfiles::isPipe(languageFile));
    }

    void kukDisplay_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("shown");
        // Mode 0 (PVF) shows 1.25 unchanged; mode 1 (VOP) shows it as 0.8.
        QTest::newRow("PVF") << 0 << 1.25;
        QTest::newRow("VOP") << 1 << 0.8;
    }
    void kukDisplay()
    {
        QFETCH(int, mode);
        QFETCH(double, shown);
        SetKukUnit(mode);
        QCOMPARE(KukToDisplay(1.25), shown);
        // Converting the shown value back must give 1.25 in both modes.
        QCOMPARE(KukFromDisplay(shown), 1.25);
        QCOMPARE(QString::fromLatin1(KukUnitLabel(mode)), mode ? QStringLiteral("VOP") : QStringLiteral("PVF"));
        // The mode goes back to 0 so later tests do not inherit mode 1.
        SetKukUnit(0);
    }
};

QTEST_GUILESS_MAIN(LanguageTest)
#include "tst_language.moc"
