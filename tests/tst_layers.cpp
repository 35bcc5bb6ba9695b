// The layer rule of the sources: platform -> localisation -> device -> documents and update ->
// shell, each folder including only from the folders below it (and itself). The test reads the
// includes of every source file under src/ and fails on one that looks up or sideways.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "support/TestFiles.h"

namespace {

// The rank of each source folder; a file may include from a folder of a lower rank or its own.
// The Smith-chart control is a widget of its own that the documents and the shell may show.
int layerRank(const QString &folder)
{
    static const QHash<QString, int> ranks = {
        {QStringLiteral("platform"), 0},  {QStringLiteral("localisation"), 1}, {QStringLiteral("device"), 2},
        {QStringLiteral("smithchart"), 2}, {QStringLiteral("documents"), 3},    {QStringLiteral("update"), 3},
        {QStringLiteral("shell"), 4},
    };
    return ranks.value(folder, -1);
}

// "device/LinkRQ624Commands.cpp: documents/RGHeader.h" for each include that breaks the rule.
QStringList layerViolations(const QString &sourceRoot)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[\"<]([A-Za-z_]+)/([^\">]+)[\">]"),
                                            QRegularExpression::MultilineOption);
    QStringList violations;
    QDirIterator files(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(sourceRoot).relativeFilePath(path);
        const QString ownFolder = relative.section(u'/', 0, 0);
        const int ownRank = layerRank(ownFolder);
        if (ownRank < 0)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch &match : include.globalMatch(text)) {
            const QString folder = match.captured(1);
            const int rank = layerRank(folder);
            if (rank < 0 || folder == ownFolder)
                continue;   // a library header, or the folder's own
            if (rank >= ownRank)
                violations << QStringLiteral("%1: %2/%3").arg(relative, folder, match.captured(2));
        }
    }
    violations.sort();
    return violations;
}

} // namespace

class LayersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sourcesIncludeOnlyDownwards()
    {
        const QString root = QStringLiteral(HALVO_SOURCE_DIR "/src");
        QVERIFY(QFileInfo(root + QStringLiteral("/platform")).isDir());
        const QStringList violations = layerViolations(root);
        if (!violations.isEmpty())
            QFAIL(qPrintable(QStringLiteral("includes against the layer rule:\n") + violations.join(u'\n')));
    }

    // The check itself, on a planted source tree.
    void plantedInclude_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("violation");
        QTest::newRow("device includes documents") << "device/Link.cpp" << QByteArray("#include \"documents/RGHeader.h\"\n") << true;
        QTest::newRow("platform includes shell in a header") << "platform/Store.h" << QByteArray("#pragma once\n#include \"shell/MainWindow.h\"\n") << true;
        QTest::newRow("angle brackets and spaces") << "localisation/Lang.cpp" << QByteArray("  #  include <device/LinkRQ624.h>\n") << true;
        QTest::newRow("documents and update are siblings") << "update/Check.cpp" << QByteArray("#include \"documents/RGForm.h\"\n") << true;
        QTest::newRow("shell includes documents") << "shell/Main.cpp" << QByteArray("#include \"documents/RGForm.h\"\n") << false;
        QTest::newRow("device includes platform") << "device/Link.cpp" << QByteArray("#include \"platform/LittleEndian.h\"\n") << false;
        QTest::newRow("own folder") << "documents/RGForm.cpp" << QByteArray("#include \"documents/RGHeader.h\"\n") << false;
        QTest::newRow("generated form header") << "documents/RGForm.cpp" << QByteArray("#include \"ui_RGForm.h\"\n#include <QWidget>\n") << false;
        QTest::newRow("commented out") << "device/Link.cpp" << QByteArray("// #include \"shell/MainWindow.h\"\n") << false;
    }

    void plantedInclude()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(bool, violation);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        testfiles::writeBytes(root.filePath(file), text);
        // A clean neighbour, so that the check looks past the first file.
        testfiles::writeBytes(root.filePath(QStringLiteral("platform/Clean.h")), "#include <QString>\n");
        const QStringList found = layerViolations(root.path());
        QCOMPARE(found.size(), violation ? 1 : 0);
        if (violation)
            QVERIFY(found.first().startsWith(file + u':'));
    }
};

QTEST_GUILESS_MAIN(LayersTest)
#include "tst_layers.moc"
