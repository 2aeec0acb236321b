#include "fileproviderd/MountFolder.h"

#include "fileproviderd/ItemNames.h"
#include "platform/core/FileWrite.h"
#include "platform/core/PrivateFiles.h"
#include "platform/text/Text.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fileproviderd {
namespace {

// The name as a folder's, when a person sees it as a folder of its own: hidden names and names of
// dots alone (".", "..", "．．", "‥") look like the folder itself, its parent or nothing at all,
// whatever invisible characters (spaces, format characters, fillers, the braille blank) they hold;
// bidirectional controls show the name as another.
std::optional<std::string> shown(const std::string& name) {
    if (name.empty() || text::hasBidiControls(name))
        return std::nullopt;
    const auto seen = text::withoutInvisibles(text::nfkc(name));
    if (seen.empty() || seen.front() == '.')
        return std::nullopt;
    return ItemNames::safe(name);
}

// The file in the domain's state folder that names the folder made for its mount.
std::filesystem::path recordIn(const std::filesystem::path& state) {
    return state / "mount-folder";
}

std::optional<std::filesystem::path> recorded(const std::filesystem::path& record) {
    std::ifstream in(record, std::ios::binary);
    std::string path{std::istreambuf_iterator<char>(in), {}};
    if (!in || path.empty())
        return std::nullopt;
    return path;
}

} // namespace

std::optional<std::string> MountFolder::nameFor(const FileProviderDomain& domain) {
    if (auto name = shown(domain.displayName.empty() ? domain.identifier : domain.displayName))
        return name;
    return shown(domain.identifier);
}

void MountFolder::prepare(const std::filesystem::path& folder, const std::filesystem::path& state) {
    const auto record = recordIn(state);
    const auto earlier = recorded(record);
    if (PrivateFiles::makeFolders(folder)) {
        if (!replaceFile(record, folder.string(), 0600, true))
            throw std::runtime_error("cannot record " + folder.string() + " in " + record.string());
    } else if (earlier != folder) {
        std::error_code ec;
        std::filesystem::remove(record, ec); // the folder is the user's own
    }
    if (earlier && *earlier != folder)
        ::rmdir(earlier->c_str()); // only when empty: nothing of the user's goes
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error(folder.string() + " is not a folder");
    if (st.st_uid != ::geteuid())
        throw std::runtime_error(folder.string() + " belongs to another user");
    // Mounted over, the folder's own files would vanish from sight.
    if (!std::filesystem::is_empty(folder))
        throw std::runtime_error(folder.string() +
                                 " holds files of its own: move them away, or choose another folder");
}

void MountFolder::release(const std::filesystem::path& state) {
    const auto record = recordIn(state);
    if (auto folder = recorded(record))
        ::rmdir(folder->c_str());
    std::error_code ec;
    std::filesystem::remove(record, ec);
}

} // namespace platform::fileproviderd
