// Whether a file may be touched at all: what the system lets this user do with it, which links
// are followed, and what makes an earlier file one never to write over.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files/UserFilesInternal.h"

namespace celvix::files::detail {
namespace {

// As many links as the kernel follows before it gives up.
constexpr int kMaxLinks = 40;

// Whether the permission bits let this user read or write the file: the owner's bits for its
// owner, the group's for a member, the others' otherwise.
bool ModeAllows(const struct stat& file, bool write) {
    const mode_t ownerBit = write ? S_IWUSR : S_IRUSR;
    const mode_t groupBit = write ? S_IWGRP : S_IRGRP;
    const mode_t otherBit = write ? S_IWOTH : S_IROTH;
    if (file.st_uid == geteuid()) {
        return (file.st_mode & ownerBit) != 0;
    }
    bool member = file.st_gid == getegid();
    if (!member) {
        const int count = getgroups(0, nullptr);
        if (count > 0) {
            std::vector<gid_t> groups(static_cast<size_t>(count));
            const int got = getgroups(count, groups.data());
            for (int i = 0; i < got && !member; ++i) {
                member = groups[static_cast<size_t>(i)] == file.st_gid;
            }
        }
    }
    return (file.st_mode & (member ? groupBit : otherBit)) != 0;
}

// Whether the link `link` (`linkStatus`) may not be followed by this user, as the kernel rules
// when it guards shared folders (fs.protected_symlinks): in a sticky folder anyone may write,
// only a link of the user's own or of the folder's owner is followed. Our own following of links
// would otherwise escape that guard whatever the machine sets, and a stranger's link there could
// steer a save into a file the stranger may not write.
bool StrangersLink(const std::filesystem::path& link, const struct stat& linkStatus) {
    if (linkStatus.st_uid == geteuid()) {
        return false;
    }
    struct stat folder {};
    if (stat(FolderOf(link.string()).c_str(), &folder) != 0) {
        return false;
    }
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & kShared) == kShared && folder.st_uid != linkStatus.st_uid;
}

}  // namespace

// The system answers, access control lists included. Root, whom the system lets write anything,
// is held to the permission bits first, so a file its owner made read-only stays so whoever runs
// the program.
int AccessError(const std::string& path, const struct stat& file, bool write) {
    if (geteuid() == 0 && !ModeAllows(file, write)) {
        return EACCES;
    }
    return faccessat(AT_FDCWD, path.c_str(), write ? W_OK : R_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::string Describe(const std::string& path, const std::string& target) {
    return target == path ? path : path + " (linked to " + target + ")";
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

LinkTarget FollowLinks(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path current(path);
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat link {};
        if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return {current.string()};
        }
        if (StrangersLink(current, link)) {
            return {current.string(),
                    "is another user's link in a shared folder that anyone may write, and is not followed"};
        }
        std::error_code error;
        fs::path target = fs::read_symlink(current, error);
        if (error) {
            return {current.string(), CannotRead(error.value())};
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return {current.string(), CannotRead(ELOOP)};
}

std::string RefusalOf(const std::string& target, const struct stat& file, uint64_t maxBytes) {
    if (!S_ISREG(file.st_mode)) {
        return "is not a regular file";
    }
    if (const int error = AccessError(target, file, false); error != 0) {
        return CannotRead(error);
    }
    if (AccessError(target, file, true) != 0) {
        return "is read-only (no write permission)";
    }
    if (static_cast<uint64_t>(file.st_size) > maxBytes) {
        return "is larger than " + SizeText(maxBytes);
    }
    return {};
}

}  // namespace celvix::files::detail
