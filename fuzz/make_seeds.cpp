// Writes the seed corpora of the fuzz targets into <folder>/<target>/: files built by the test
// suite's own byte builders, the emulator's replies to the link's commands, and the text forms
// the tests read.
#include "../tests/documents/TdrBytes.h"
#include "../tests/update/PackageBytes.h"

#include "Rq624Device.h"
#include "device/LinkRQ624.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

namespace {

// The corpus folder from the command line; each target gets its own folder below it.
QString root;
// This counter runs across every target, so it both numbers the files and gives the total printed
// at the end. The third seed written is seed-3 whatever its target.
int written = 0;

// mkpath also creates missing parent folders. A failed open or a short write ends the run with
// status 1 before any total is printed.
void seed(const char *target, const QByteArray &bytes)
{
    const QString folder = root + u'/' + QLatin1StringView(target);
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/seed-%1").arg(++written));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Low byte first: 500 (0x01F4) gives the bytes 0xF4, 0x01. Only the low 16 bits are kept.
QByteArray le16(int value) { return QByteArray{char(value & 0xFF), char((value >> 8) & 0xFF)}; }

// Three well-formed files of 2, 100 and 1000 samples, one built on header("old") with byte 16 set
// to zero, and one whose count of 10 comes with a trace of only 5 samples.
void tdrSeeds()
{
    using namespace tdrbytes;
    for (const int count : {2, 100, 1000})
        seed("fuzz_tdr_file", file(header(), count, trace(count)));
    QByteArray oldForm = header("old");
    oldForm[16] = 0;
    seed("fuzz_tdr_file", file(oldForm, 500, trace(500)));
    seed("fuzz_tdr_file", file(header(), 10, trace(5)));
}

// The emulator's reply to each command the link sends, as the serial line and as USB packets
// carry it; the caller's maximum first.
void replySeeds()
{
    // A single device is fed every block in the listed order.
    rq624emu::Device device(rq624emu::Scenario::defaults());
    const std::vector<std::vector<std::uint8_t>> blocks{
        {0x01}, {0x03, 4, 1, 0, 0, 0, 0}, {0x04, 0, 0, 64, 0}, {0x04, 0, 0, 0xF4, 1}, {0x05, 1}, {0x05, 150},
        {0x07, 1}, {0x08, 1, 0, 0, 100, 0}, {0xFE, 1}, {0xFE, 2}, {0xFE, 3}, {0x99}};
    // Each block is framed by LinkFramePacket before the device sees it, and every chunk the
    // device returns is joined into one reply.
    for (const std::vector<std::uint8_t> &block : blocks) {
        const QByteArray packet = LinkFramePacket(block.data(), int(block.size()));
        QByteArray reply;
        for (const rq624emu::Chunk &chunk :
             device.feed(reinterpret_cast<const std::uint8_t *>(packet.constData()), std::size_t(packet.size())))
            reply.append(reinterpret_cast<const char *>(chunk.bytes.data()), qsizetype(chunk.bytes.size()));
        // The maximum is the reply size minus 6, but never below 1. A 10-byte reply gives 4, and
        // any reply of 6 bytes or fewer gives 1.
        const QByteArray maximum = le16(std::max<int>(int(reply.size()) - 6, 1));
        // The layout fuzz_serial_reply reads: two bytes of maximum, then the bytes on the line.
        seed("fuzz_serial_reply", maximum + reply);
        // USB: 64-byte reads, each announced by its count.
        QByteArray usb = maximum;
        // The layout fuzz_usb_reply reads: after the maximum, each read is a control byte giving
        // its count, followed by that many bytes. The first read carries at most 64 bytes.
        for (qsizetype at = 0; at < reply.size(); at += 64) {
            const QByteArray piece = reply.mid(at, 64);
            // The control byte is held to 0xFD, so it can never become the failed-read value 0xFF
            // or the over-count value 0xFE. A 150-byte reply becomes a read of 64 followed by a
            // read of 86.
            if (at == 64) {
                // The rest of a long reply comes in one read.
                const QByteArray rest = reply.mid(64);
                usb.append(char(std::min<qsizetype>(rest.size(), 0xFD)));
                usb.append(rest);
                break;
            }
            usb.append(char(piece.size()));
            usb.append(piece);
        }
        seed("fuzz_usb_reply", usb);
    }
}

// Text seeds for four targets. Between them they mix CR LF, bare CR and bare LF line ends, leading
// blanks, quoted and unquoted values, and bytes above 0x7F.
void textSeeds()
{
    seed("fuzz_language_file",
         "; a comment\r\nFORM.MainForm.CAPTION =  Halvoscope\r\n"
         "FORM.MainForm.ListView1.TABLEHEADER = \"Name\"  \"Length, m\" \"Date\"\r\n"
         "CONST.TEXT.TDRParams.ARRAYVALUE = \"a\" \"b\" c d\r\nFORM.F.N1.MENUITEM=File\r\n"
         "FORM.F.N1.MENUITEMHINT=File hint\r\nFORM.F.B.HINT=Press\r\nFORM.F.Q.QRCAPTION=Report\r\n"
         "CONST.TEXT.MSG12.VALUE = \"Twelve\"\r\nCONFIG.CDECLOC = EUROPE\r\n"
         "CONFIG.HELPFILENAME = \"Manual.chm\"\r\n");
    seed("fuzz_language_file", "CONST.TEXT.MSG62.VALUE = \"\xCE\xEF\xE5\xF0\xE0\xF6\xE8\xFF\"\n");
    seed("fuzz_filter_file", "\xCC\xEE\xE9 \xF4\xE8\xEB\xFC\xF2\xF0\r\n0.25\r\n-1.5\r\n2e1\r\n");
    seed("fuzz_filter_file", "f\r1\r2\r");
    seed("fuzz_filter_file", "f\nabc\n 3.5x\n\n-.5\n+2\n1e-2\n");
    // Lines of name;impedance;factor. The second seed mixes its line ends and ends on a line with
    // no factor field.
    seed("fuzz_cable_dictionary", "RG58;50;1.520\r\n\x8A\xA0\xA1\xA5\xAB\xEC 1;75;1.500\r\na; 0;50.000\r\n");
    seed("fuzz_cable_dictionary", "RK,75;75;1.200\nk;50;1.235\rlast;50");
    seed("fuzz_update_info", "1.0.21\r\nen:http://h/setup.run\r\nru http://h/ru.txt\r\nen;http://h/en1.txt\r\n");
    seed("fuzz_update_info", "#ru\r\nhttp://h/test.bsk\r\nhttp://h/install.bsk\r\nhttp://h/notes.txt\r\n"
                             "#en\r\nhttp://h/t2.bsk\r\n");
}

// Three packages: the emulator's entries, one entry listing three codes and two versions, and an
// empty package followed by extra bytes.
void packageSeeds()
{
    using namespace packagebytes;
    seed("fuzz_firmware_package", package(emulatorEntries(0x01020305)));
    Entry many;
    many.codes = {1, 2, 3};
    many.versions = {0x01020304, 0x01020300};
    seed("fuzz_firmware_package", package({many}));
    seed("fuzz_firmware_package", package({}, "extra"));
}

} // namespace

int main(int argc, char **argv)
{
    // The program needs exactly one argument; any other count prints the usage and returns 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);
    tdrSeeds();
    replySeeds();
    textSeeds();
    packageSeeds();
    std::printf("%d seeds written\n", written);
    return 0;
}
