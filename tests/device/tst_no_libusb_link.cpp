// The program binds libusb at run time: its executable must not name the library as a
// dependency, or it would not start where the device's USB library is missing.
#include <QProcess>
#include <QTest>

class NoLibusbLinkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void executableHasNoLibusbDependency()
    {
        const QString program = qEnvironmentVariable("HALVO_BIN") + QStringLiteral("/halvoscope");
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), program});
        QVERIFY(readelf.waitForFinished(30000));
        QCOMPARE(readelf.exitCode(), 0);
        const QString dynamic = QString::fromLocal8Bit(readelf.readAllStandardOutput());
        QVERIFY2(dynamic.contains(QStringLiteral("(NEEDED)")), qPrintable(dynamic));
        QVERIFY2(!dynamic.contains(QStringLiteral("libusb"), Qt::CaseInsensitive), qPrintable(dynamic));
    }
};

QTEST_GUILESS_MAIN(NoLibusbLinkTest)
#include "tst_no_libusb_link.moc"
