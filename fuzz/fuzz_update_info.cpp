// The update server's info texts from outside: the software info and the firmware list, read
// the way the update checks read them (code page 1251, any line ends), with the version
// comparison and the local names of what they point to.
#include "FuzzInput.h"

#include "platform/CodePage.h"
#include "update/UpdateInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList lines = SplitInfoLines(fromCp1251(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size))));
    for (const QString &language : {QStringLiteral("ru"), QStringLiteral("en")}) {
        const SoftwareInfo info = ParseSoftwareInfo(lines, language);
        (void)IsNewerVersion(QStringLiteral(HALVO_VERSION), info.version);
        (void)IsNewerVersion(info.version, info.version);
        (void)RefusedNameText(SafeLocalName(info.installerAddress));
        (void)RefusedNameText(SafeLocalName(info.notesAddress));
        for (const FirmwareGroup &group : FirmwareGroupsFor(lines, language)) {
            const QString name = SafeLocalName(group.testAddress).name;
            if (name.startsWith(u'.') || name.contains(u'/') || name.contains(u'\\'))
                fuzz::broken("a local name that leaves the download folder");
            if (group.installAddress)
                (void)SafeLocalName(*group.installAddress).name;
        }
    }
    return 0;
}
