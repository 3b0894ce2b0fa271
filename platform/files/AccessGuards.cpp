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

// Whether an entry of `owner` at `path` is a stranger's as the kernel sees it when it guards
// shared folders: in a sticky folder anyone may write, an entry that is neither the user's nor
// the folder owner's.
bool StrangersEntry(const std::string& path, uid_t owner) {
    if (owner == geteuid()) {
        return false;
    }
    struct stat folder {};
    if (stat(FolderOf(path).c_str(), &folder) != 0) {
        return false;
    }
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & kShared) == kShared && folder.st_uid != owner;
}

// Whether the link `link` (`linkStatus`) may not be followed by this user, as the kernel rules
// (fs.protected_symlinks): only a link of the user's own or of the folder's owner is followed in
// a shared folder. Our own following of links would otherwise escape that guard whatever the
// machine sets, and a stranger's link there could steer a save into a file the stranger may not
// write.
bool StrangersLink(const std::filesystem::path& link, const struct stat& linkStatus) {
    return StrangersEntry(link.string(), linkStatus.st_uid);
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

// The kernel refuses such a file to a program that opens it by name to create it
// (fs.protected_regular); a save opens the earlier file without O_CREAT, or renames over it, so
// the guard is ours to apply, whatever the machine sets. Written, the file would hand the user's
// data to the stranger who may read it; taken as the program's own, it would be the stranger's
// settings.
bool StrangersFile(const std::string& path, const struct stat& file) {
    return S_ISREG(file.st_mode) && StrangersEntry(path, file.st_uid);
}

std::string RefusalOf(const std::string& target, const struct stat& file, uint64_t maxBytes) {
    if (!S_ISREG(file.st_mode)) {
        return "is not a regular file";
    }
    if (StrangersFile(target, file)) {
        return std::string(kStrangersFile);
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
