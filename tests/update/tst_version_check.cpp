// Whether a package fits a device: the results of the comparison and which of them wins, and
// whether a package file is an update.
#include "PackageBytes.h"
#include "support/TestFiles.h"
#include "update/VersionCheck.h"

#include <QTemporaryDir>
#include <QTest>

using namespace packagebytes;

namespace {

// Builds one device module record for the version-check tests. Each default mirrors the matching
// default of Entry, so a row changes a single field to reach a single result.
struct Module {
    std::uint16_t kind = 1;
    std::uint16_t word = 80;
    std::uint8_t code = 1;
    std::uint8_t byte = 0;
    std::uint32_t version = 0x01020304;
    std::uint16_t geometry1 = 268;
    std::uint16_t geometry2 = 1032;
    std::uint8_t flags = 0;

    // Present is always set to 1, so even the all-zero emulator module counts as a record of kind
    // 0.
    TProg record() const
    {
        TProg p;
        p.Present = 1;
        p.Kind = kind;
        p.ModificationWord = word;
        p.ModificationCode = code;
        p.ModificationByte = byte;
        p.Version = version;
        p.GeometryFactor1 = geometry1;
        p.GeometryFactor2 = geometry2;
        p.ModuleFlags = flags;
        return p;
    }
};

using Modules = QList<Module>;
using Entries = QList<Entry>;
using Ids = QList<int>;

// Module order is kept, which matters because the rows expect results to depend on which module
// comes first.
TDeviceInfo deviceOf(const Modules &modules)
{
    TDeviceInfo device;
    for (const Module &module : modules)
        device.programs.push_back(module.record());
    return device;
}

// Writes the entries as package bytes and reads them back with ReadInfoBSK, so CheckVersions sees
// what the reader produces. Q_ASSERT stops a debug build when the reader rejects the package.
TPrograms programsOf(const Entries &entries)
{
    TPrograms list;
    const bool read = ReadInfoBSK(package(std::vector<Entry>(entries.begin(), entries.end())), list);
    Q_ASSERT(read);
    return list;
}

// Turns the selected program pointers into their ids, in selection order, so rows can compare them
// as plain lists.
Ids idsOf(const TProgramSelection &selection)
{
    Ids ids;
    for (const TProgram *program : selection)
        ids.append(program->ProgramId());
    return ids;
}

// Copies m with only its kind changed, e.g. kind(2, refusing) is a kind-2 module that refuses
// updates.
Module kind(std::uint16_t k, Module m = {})
{
    m.kind = k;
    return m;
}

// Like kind(), copies e with only its id changed; the id is what a module's kind is matched
// against.
Entry program(std::uint16_t id, Entry e = {})
{
    e.id = id;
    return e;
}

} // namespace

// Registers the list aliases so they can be test-row columns.
Q_DECLARE_METATYPE(Modules)
Q_DECLARE_METATYPE(Entries)

class TestVersionCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checkVersions_data();
    void checkVersions();
    void geometryMismatchLeavesTheSelectionAlone();
    void resultWithoutSelection();
    void update_data();
    void update();
    void unreadablePackageIsNoUpdate();
};

// expected is an int holding one of the versioncheck result constants. selected lists the program
// ids CheckVersions must leave in the selection.
void TestVersionCheck::checkVersions_data()
{
    QTest::addColumn<Modules>("modules");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<bool>("takeAll");
    QTest::addColumn<int>("expected");
    QTest::addColumn<Ids>("selected");

    const Module base;              // kind 1, fits Entry{} in every respect
    Module refusing = base;
    refusing.flags = moduleflag::RefusesUpdates;
    Module leftOut = base;
    leftOut.flags = moduleflag::LeftOut;
    Module otherVersion = base;
    otherVersion.version = 0x01000000;
    Entry takeWithoutTests;
    takeWithoutTests.flags = TProgram::TakeWithoutTests;
    Entry leaveOutRefused;
    leaveOutRefused.flags = TProgram::LeaveOutWhenVersionRefused;

    // Without modules, nothing is written, even with takeAll.
    QTest::newRow("no modules") << Modules{} << Entries{Entry{}} << false << versioncheck::NothingToWrite << Ids{};
    QTest::newRow("no modules, take all") << Modules{} << Entries{Entry{}} << true << versioncheck::NothingToWrite << Ids{};
    QTest::newRow("fits") << Modules{base} << Entries{Entry{}} << false << versioncheck::Fits << Ids{1};
    // A module of a kind the package has no program for makes the result NoProgramForModule. The
    // program that did fit stays selected.
    QTest::newRow("no program for a module") << Modules{base, kind(2)} << Entries{Entry{}} << false
                                             << versioncheck::NoProgramForModule << Ids{1};

    Entry otherGeometry;
    otherGeometry.id = 2;
    otherGeometry.geometry1 = 127;
    // Kind 3 has no program and the kind-2 program's geometry differs. The geometry mismatch is
    // expected to outrank the missing program, and the selection is left empty.
    QTest::newRow("geometry beats a module without program")
        << Modules{kind(3), kind(2)} << Entries{otherGeometry} << false << versioncheck::GeometryMismatch << Ids{};
    Entry swapped;
    swapped.geometry1 = 1032;
    swapped.geometry2 = 268;
    // 1032 × 268 equals 268 × 1032, and only the product is compared, so the swapped factors still
    // fit.
    QTest::newRow("equal geometry products") << Modules{base} << Entries{swapped} << false << versioncheck::Fits << Ids{1};

    // TakeWithoutTests overrides a module's RefusesUpdates flag.
    QTest::newRow("program taken without tests though the module refuses")
        << Modules{refusing} << Entries{takeWithoutTests} << false << versioncheck::Fits << Ids{1};
    // A LeftOut module is skipped before that flag counts, leaving nothing selected.
    QTest::newRow("module left out beats program taken without tests")
        << Modules{leftOut} << Entries{takeWithoutTests} << false << versioncheck::NothingToWrite << Ids{};
    Module wrongEverything = refusing;
    wrongEverything.word = 1;
    wrongEverything.flags |= moduleflag::LeftOut;
    // takeAll selects a program for each module whatever its flags, modification or version. Both
    // kind-1 modules get program 1, so id 1 appears twice.
    QTest::newRow("take all ignores every flag and test")
        << Modules{wrongEverything, otherVersion} << Entries{Entry{}} << true << versioncheck::Fits << Ids{1, 1};
    QTest::newRow("module refuses") << Modules{refusing} << Entries{Entry{}} << false << versioncheck::ModuleRefuses << Ids{};

    Module otherWord = base;
    otherWord.word = 81;
    Module otherByte = base;
    otherByte.byte = 1;
    Module otherCode = base;
    otherCode.code = 2;
    // Modification word and byte must equal the program's, and the module's code must be one of
    // the program's accepted codes.
    QTest::newRow("modification word differs") << Modules{otherWord} << Entries{Entry{}} << false
                                               << versioncheck::ModificationMismatch << Ids{};
    QTest::newRow("modification byte differs") << Modules{otherByte} << Entries{Entry{}} << false
                                               << versioncheck::ModificationMismatch << Ids{};
    QTest::newRow("modification code not accepted") << Modules{otherCode} << Entries{Entry{}} << false
                                                    << versioncheck::ModificationMismatch << Ids{};
    Entry wideCode;
    wideCode.codes = {0x101};
    // The module code is an 8-bit field, so an accepted code of 0x101 can never equal it.
    QTest::newRow("accepted code above 255 never matches") << Modules{base} << Entries{wideCode} << false
                                                           << versioncheck::ModificationMismatch << Ids{};
    Module unmodified = base;
    unmodified.word = 0;
    unmodified.code = 0;
    unmodified.byte = 0;
    Entry foreign;
    foreign.modificationWord = 999;
    foreign.modificationByte = 7;
    foreign.codes = {5};
    // A module with word, code and byte all 0 passes the modification test against any program.
    QTest::newRow("unmodified module passes any program") << Modules{unmodified} << Entries{foreign} << false
                                                          << versioncheck::Fits << Ids{1};

    // 0x01000000 is not accepted, but version 0 or the AnyVersion flag lets the module through.
    QTest::newRow("version not accepted") << Modules{otherVersion} << Entries{Entry{}} << false
                                          << versioncheck::VersionNotAccepted << Ids{};
    Module versionZero = otherVersion;
    versionZero.version = 0;
    QTest::newRow("version 0 is taken") << Modules{versionZero} << Entries{Entry{}} << false << versioncheck::Fits << Ids{1};
    Module anyVersion = otherVersion;
    anyVersion.flags = moduleflag::AnyVersion;
    QTest::newRow("module takes any version") << Modules{anyVersion} << Entries{Entry{}} << false
                                              << versioncheck::Fits << Ids{1};
    // LeaveOutWhenVersionRefused drops the program instead of failing. The result stays Fits while
    // something else is selected, and is NothingToWrite when nothing is.
    QTest::newRow("refused version leaves the program out")
        << Modules{otherVersion, kind(2)} << Entries{leaveOutRefused, program(2, Entry{})} << false << versioncheck::Fits
        << Ids{2};
    QTest::newRow("refused version left out, nothing else")
        << Modules{otherVersion} << Entries{leaveOutRefused} << false << versioncheck::NothingToWrite << Ids{};
    // A later ModuleRefuses or NoProgramForModule replaces an earlier VersionNotAccepted, and the
    // selection ends empty.
    QTest::newRow("refused version, then a module that refuses")
        << Modules{otherVersion, kind(2, refusing)} << Entries{Entry{}, program(2)} << false
        << versioncheck::ModuleRefuses << Ids{};
    QTest::newRow("refused version, then a module without program")
        << Modules{otherVersion, kind(2)} << Entries{Entry{}} << false << versioncheck::NoProgramForModule << Ids{};
    // A refused version after a module already selected keeps that earlier selection, here program
    // 2.
    QTest::newRow("refused version after a selected module")
        << Modules{kind(2), otherVersion} << Entries{Entry{}, program(2)} << false << versioncheck::VersionNotAccepted
        << Ids{2};
    // When two programs share id 1, only the first is matched; the second's TakeWithoutTests flag
    // changes nothing.
    QTest::newRow("first program of a kind counts")
        << Modules{base} << Entries{program(1, Entry{}), program(1, takeWithoutTests)} << false << versioncheck::Fits
        << Ids{1};
}

void TestVersionCheck::checkVersions()
{
    QFETCH(Modules, modules);
    QFETCH(Entries, entries);
    QFETCH(bool, takeAll);
    QFETCH(int, expected);
    QFETCH(Ids, selected);
    const TDeviceInfo device = deviceOf(modules);
    const TPrograms package = programsOf(entries);
    TProgramSelection selection;
    QCOMPARE(CheckVersions(&device, package, &selection, takeAll), expected);
    QCOMPARE(idsOf(selection), selected);
    // The selection holds pointers to the package's own programs, not copies, so it must not
    // outlive package.
    for (const TProgram *chosen : selection)
        QVERIFY(std::any_of(package.begin(), package.end(), [chosen](const auto &p) { return p.get() == chosen; }));
}

// On GeometryMismatch, CheckVersions returns without touching the selection. A pointer into an
// earlier package, program 7, survives. earlier must stay alive while that pointer is read.
void TestVersionCheck::geometryMismatchLeavesTheSelectionAlone()
{
    const TPrograms earlier = programsOf({program(7)});
    TProgramSelection selection{earlier.front().get()};
    Entry otherGeometry;
    otherGeometry.geometry1 = 1;
    const TDeviceInfo device = deviceOf({Module{}});
    const TPrograms package = programsOf({otherGeometry});
    QCOMPARE(CheckVersions(&device, package, &selection, false), versioncheck::GeometryMismatch);
    QCOMPARE(idsOf(selection), Ids{7});
}

void TestVersionCheck::resultWithoutSelection()
{
    const TDeviceInfo device = deviceOf({Module{}});
    // The selection may be null when only the result is wanted. A null device gives
    // NothingToWrite.
    QCOMPARE(CheckVersions(&device, programsOf({Entry{}}), nullptr, false), versioncheck::Fits);
    QCOMPARE(CheckVersions(nullptr, programsOf({Entry{}}), nullptr, false), versioncheck::NothingToWrite);
}

// CheckBSK2ForUpdate is expected to be true only when the package fits and a selected program's
// version differs from its module's. An older version counts as well as a newer one.
void TestVersionCheck::update_data()
{
    QTest::addColumn<Modules>("modules");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<bool>("expected");

    Entry same;
    same.version = 0x01020304;
    Entry newer;
    newer.version = 0x01020305;
    Entry older;
    older.version = 0x01000000;
    Module replaceable;
    replaceable.kind = 2;
    Entry replaceableSame = program(2, same);

    QTest::newRow("same version") << Modules{Module{}} << Entries{same} << false;
    QTest::newRow("newer version") << Modules{Module{}} << Entries{newer} << true;
    QTest::newRow("older version") << Modules{Module{}} << Entries{older} << true;
    QTest::newRow("one of two differs") << Modules{Module{}, replaceable} << Entries{replaceableSame, newer} << true;
    Module refusing;
    refusing.flags = moduleflag::RefusesUpdates;
    // A package that does not fit is never an update, even with a newer version in it.
    QTest::newRow("package does not fit") << Modules{refusing} << Entries{newer} << false;
    Module leftOut = replaceable;
    leftOut.flags = moduleflag::LeftOut;
    // The LeftOut module's program is not selected, so its newer version is ignored.
    QTest::newRow("only selected programs count") << Modules{Module{}, leftOut} << Entries{same, program(2, newer)} << false;

    // The emulator's device: two modules and the empty third record.
    Module base;
    Module emulatorReplaceable;
    emulatorReplaceable.kind = 2;
    emulatorReplaceable.word = 84;
    emulatorReplaceable.version = 0x01040000;
    emulatorReplaceable.geometry1 = 127;
    Module empty;
    empty = Module{0, 0, 0, 0, 0, 0, 0, 0};
    // The two emulator rows differ only in the value passed to emulatorEntries: 0x01020305, or
    // 0x01020304, the version every default Module carries.
    const std::vector<Entry> forEmulator = emulatorEntries(0x01020305);
    QTest::newRow("emulator device, new base firmware")
        << Modules{base, emulatorReplaceable, empty} << Entries(forEmulator.begin(), forEmulator.end()) << true;
    const std::vector<Entry> current = emulatorEntries(0x01020304);
    QTest::newRow("emulator device, current firmware")
        << Modules{base, emulatorReplaceable, empty} << Entries(current.begin(), current.end()) << false;
    // Without the last entry, the kind-0 record has no program, and the package is no update.
    QTest::newRow("third record empty, no program for kind 0")
        << Modules{base, emulatorReplaceable, empty} << Entries(forEmulator.begin(), forEmulator.end() - 1) << false;
}

// The package is written to a file in a temporary folder, because CheckBSK2ForUpdate reads from a
// file name. QTemporaryDir removes the folder when the test ends.
void TestVersionCheck::update()
{
    QFETCH(Modules, modules);
    QFETCH(Entries, entries);
    QFETCH(bool, expected);
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("test.bsk"));
    testfiles::writeBytes(name, package(std::vector<Entry>(entries.begin(), entries.end())));
    const TDeviceInfo device = deviceOf(modules);
    QCOMPARE(CheckBSK2ForUpdate(name, &device), expected);
}

// A missing file, and a package cut short by one byte, must both give false rather than count as
// updates.
void TestVersionCheck::unreadablePackageIsNoUpdate()
{
    QTemporaryDir folder;
    const TDeviceInfo device = deviceOf({Module{}});
    QVERIFY(!CheckBSK2ForUpdate(folder.filePath(QStringLiteral("missing.bsk")), &device));
    const QString truncated = folder.filePath(QStringLiteral("cut.bsk"));
    Entry newer;
    newer.version = 0x01020305;
    testfiles::writeBytes(truncated, package({newer}).chopped(1));
    QVERIFY(!CheckBSK2ForUpdate(truncated, &device));
}

QTEST_GUILESS_MAIN(TestVersionCheck)
#include "tst_version_check.moc"
