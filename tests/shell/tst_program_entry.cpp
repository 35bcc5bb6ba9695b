// The program entry inside the test process: an error at start-up is shown, and the start
// ends with a non-zero exit code instead of running on or dying.
#include "shell/ProgramEntry.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

class ProgramEntryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startupErrorIsShownAndEndsNonZero();
};

void ProgramEntryTest::startupErrorIsShownAndEndsNonZero()
{
    // A plain file where the product folder belongs: "setting.ini" cannot be created.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    testfiles::writeBytes(documents + QStringLiteral("/NORVAK/Halvoscope"), "in the way");

    ScopedScriptedPrompter prompter;
    QCOMPARE(WinMain(*qApp), exitcode::StartupFailed);
    QCOMPARE(prompter->messages.size(), 1);
    const prompt::Message &shown = prompter->messages[0];
    QVERIFY2(shown.text.startsWith(QStringLiteral("Cannot create file")), qPrintable(shown.text));
    QVERIFY(shown.text.contains(QStringLiteral("setting.ini")));
    QCOMPARE(shown.caption, QStringLiteral("Halvoscope"));
    QCOMPARE(shown.icon, prompt::Icon::Error);
}

QTEST_MAIN(ProgramEntryTest)
#include "tst_program_entry.moc"
