/*
 * Decides whether a firmware package fits the device by pairing each device module with the first
 * package program of the same kind. CheckVersions walks the modules twice: first only for a
 * geometry mismatch, then to decide for each module whether its program is selected, passed over
 * or ends the check with a result code. CheckBSK2ForUpdate reads a package file, runs
 * CheckVersions and then compares the selected programs' versions with the modules' versions. The
 * selection holds pointers into the package, so it can be used only while that package lives.
 */
#include "update/VersionCheck.h"

namespace {

std::uint32_t geometryProduct(std::uint16_t first, std::uint16_t second)
{
    // Widened before multiplying so 268 × 1032 = 276576 does not wrap in 16 bits; since products
    // are compared, the pairs 2 × 6 and 3 × 4 count as equal.
    return std::uint32_t(first) * std::uint32_t(second);
}

template<class List, class Value>
bool contains(const List &list, Value value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A module whose modification word, code and byte are all zero passes against any program.
bool modificationMatches(const TProg &module, const TProgram &program)
{
    const bool matches = program.ModificationWord() == module.ModificationWord
        && program.ModificationByte() == module.ModificationByte
        && contains(program.ModificationCodes, std::uint16_t(module.ModificationCode));
    const bool unmodified = module.ModificationWord == 0 && module.ModificationCode == 0 && module.ModificationByte == 0;
    return matches || unmodified;
}

} // namespace

int CheckVersions(const TDeviceInfo *device, const TPrograms &package, TProgramSelection *selection, bool takeAll)
{
    using namespace versioncheck;
    // A null device is read as no modules: no check runs, nothing is selected and the result is
    // NothingToWrite.
    const std::vector<TProg> none;
    const std::vector<TProg> &modules = device ? device->programs : none;

    // A geometry mismatch anywhere decides before anything else is looked at.
    for (const TProg &module : modules) {
        const auto found = FindProgramById(package.begin(), package.end(), module.Kind);
        if (found != package.end()
            && geometryProduct(module.GeometryFactor1, module.GeometryFactor2)
                != geometryProduct((*found)->GeometryFactor1(), (*found)->GeometryFactor2()))
            return GeometryMismatch;
    }

    if (selection)
        selection->clear();
    int selected = 0;
    bool versionRefused = false;
    const auto select = [&](const TProgram *program) {
        if (selection)
            selection->push_back(program);
        ++selected;
    };

    for (const TProg &module : modules) {
        const auto found = FindProgramById(package.begin(), package.end(), module.Kind);
        if (found == package.end())
            return NoProgramForModule;
        const TProgram &program = **found;
        // takeAll selects each module's program without looking at flags, modification or version,
        // but a module without a program still ends the check.
        if (takeAll) {
            select(&program);
            continue;
        }
        if (module.ModuleFlags & moduleflag::LeftOut)
            continue;
        if (program.ProgramFlags() & TProgram::TakeWithoutTests) {
            select(&program);
            continue;
        }
        if (module.ModuleFlags & moduleflag::RefusesUpdates)
            return ModuleRefuses;
        if (!modificationMatches(module, program))
            return ModificationMismatch;
        if ((module.ModuleFlags & moduleflag::AnyVersion) || module.Version == 0
            || contains(program.DeviceVersions, module.Version)) {
            select(&program);
            continue;
        }
        // A refused version does not stop the walk, so a later module can still end the check with
        // another code; VersionNotAccepted comes only after every module has been looked at.
        if (!(program.ProgramFlags() & TProgram::LeaveOutWhenVersionRefused))
            versionRefused = true;
    }

    if (versionRefused)
        return VersionNotAccepted;
    return selected > 0 ? Fits : NothingToWrite;
}

bool CheckBSK2ForUpdate(const QString &fileName, const TDeviceInfo *device)
{
    TPrograms package;
    if (!OpenInfoBSK(fileName, &package, false))
        return false;
    TProgramSelection selection;
    if (CheckVersions(device, package, &selection, false) != versioncheck::Fits)
        return false;
    // device is dereferenced here; a null device gives NothingToWrite above, so false is returned
    // before this line.
    for (const TProg &module : device->programs) {
        const auto found = FindProgramById(selection.begin(), selection.end(), module.Kind);
        // Any difference counts, so a package older than the device also reports an update.
        if (found != selection.end() && (*found)->Version() != module.Version)
            return true;
    }
    return false;
}
