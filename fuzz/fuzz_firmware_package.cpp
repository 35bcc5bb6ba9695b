// A firmware package from outside (a download): the reader takes whole entries only, each
// with no more codes and versions than an entry may list, and the update check compares what
// it took with a device. Each input is read as it stands and once more with its CRC made
// right, so that the entries behind the CRC check are reached as well.
#include "FuzzInput.h"

#include "update/FirmwarePackage.h"
#include "update/UpdateInfo.h"
#include "update/VersionCheck.h"

namespace {

// The emulator's device: a base and a replaceable module.
TProg module(std::uint16_t kind, std::uint16_t word, std::uint32_t version)
{
    TProg record;
    record.Present = 1;
    record.Kind = kind;
    record.ModificationWord = word;
    record.ModificationCode = 1;
    record.Version = version;
    return record;
}

TDeviceInfo device()
{
    const std::vector<TProg> modules{module(1, 80, 0x01020304), module(2, 84, 0x01040000)};
    return FirmwareDeviceInfo(modules);
}

void readAndCheck(const QByteArray &bytes)
{
    TPrograms programs;
    (void)ReadInfoBSK(bytes, programs);
    for (const std::unique_ptr<TProgram> &program : programs) {
        if (!program)
            fuzz::broken("an empty entry in the list");
        if (program->ModificationCodes.size() > std::size_t(TProgram::ListLimit)
            || program->DeviceVersions.size() > std::size_t(TProgram::ListLimit))
            fuzz::broken("a list longer than an entry may hold");
        (void)program->Version();
    }
    static const TDeviceInfo connected = device();
    TProgramSelection selection;
    for (const bool takeAll : {false, true}) {
        selection.clear();
        (void)CheckVersions(&connected, programs, &selection, takeAll);
        if (selection.size() > programs.size())
            fuzz::broken("more programs selected than the package holds");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes = fuzz::bytes(data, size);
    readAndCheck(bytes);
    if (bytes.size() >= 4) {
        bytes.chop(4);
        const unsigned int crc =
            fast_crc32(0, reinterpret_cast<const unsigned char *>(bytes.constData()), unsigned(bytes.size()));
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((crc >> shift) & 0xFF));
        readAndCheck(bytes);
    }
    return 0;
}
