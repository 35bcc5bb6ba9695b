// What "cmake --install" gives the desktop: a menu entry that hands files to the running
// instance ("-a %F") with the program's icon, and the reflectogram file type for "*.tdr" that the
// entry opens, registered in the shared MIME database of the prefix.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

class DesktopEntryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void installGivesTheDesktopEntryAndTheFileType();
};

void DesktopEntryTest::installGivesTheDesktopEntryAndTheFileType()
{
    QTemporaryDir prefix;
    QProcess install;
    install.start(QStringLiteral(HALVO_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(HALVO_BUILD_DIR), QStringLiteral("--prefix"),
                   prefix.path(), QStringLiteral("--component"), QStringLiteral("desktop")});
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

    QFile entry(prefix.filePath(QStringLiteral("share/applications/halvoscope.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(u'\n');
    QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
    for (const QString line : {"Type=Application", "Name=Halvoscope", "Exec=halvoscope -a %F", "Icon=halvoscope",
                               "Terminal=false", "MimeType=application/x-rq624-tdr;"})
        QVERIFY2(lines.contains(line), qPrintable(line));
    QVERIFY(QFileInfo(prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/halvoscope.svg"))).isFile());

    QFile types(prefix.filePath(QStringLiteral("share/mime/packages/halvoscope.xml")));
    QVERIFY(types.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&types);
    QString type;
    QStringList globs;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("mime-type"))
            type = xml.attributes().value(QLatin1String("type")).toString();
        else if (xml.name() == QLatin1String("glob"))
            globs << xml.attributes().value(QLatin1String("pattern")).toString();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(type, QStringLiteral("application/x-rq624-tdr"));
    QCOMPARE(globs, QStringList{QStringLiteral("*.tdr")});

    // With the database tool at hand the install has rebuilt the prefix's database.
    if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
        QSKIP("update-mime-database is not installed");
    QFile globs2(prefix.filePath(QStringLiteral("share/mime/globs2")));
    QVERIFY(globs2.open(QIODevice::ReadOnly | QIODevice::Text));
    QVERIFY(QString::fromUtf8(globs2.readAll()).split(u'\n').contains(QStringLiteral("50:application/x-rq624-tdr:*.tdr")));
}

QTEST_GUILESS_MAIN(DesktopEntryTest)
#include "tst_desktop_entry.moc"
