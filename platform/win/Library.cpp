/*
 * Maps program library names to shared objects and loads them with dlopen, behind the
 * LoadLibraryA, GetProcAddress and FreeLibrary names. A process-wide table of overrides, guarded
 * by one mutex and keyed by the lowercased program name, can point a name at a chosen path or at
 * nothing before any search runs. Without an override, LoadLibraryA tries the calling library's
 * folder, then the executable's folder, then the dynamic linker's own search.
 */
#include "platform/win/Library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>

namespace celvix::library {
namespace {

// Function-local statics are built on first use, so the table is constructed even when an override
// is set during another library's static initialization.
std::mutex& OverrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, std::string>& Overrides() {
    static std::map<std::string, std::string> overrides;
    return overrides;
}

// Folds case byte by byte through unsigned char, because std::tolower on a negative char is
// undefined; "ZEVUSB.DLL" and "zevusb.dll" give one key.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<std::string> OverrideFor(const std::string& fileName) {
    std::lock_guard guard(OverrideMutex());
    auto it = Overrides().find(Lower(fileName));
    if (it == Overrides().end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// RTLD_NOW binds every symbol at load, so a library with unresolved symbols fails here rather than
// at its first call. RTLD_LOCAL keeps its symbols from resolving other libraries' references.
HMODULE Open(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

}  // namespace

// Directory parts are dropped and only a final ".dll", in any case, is cut: "mivorDLL.dll" gives
// "libmivorDLL.so". A name ending in ".so" is kept as it is, and any other name, such as "ZEVUSB",
// gets "lib" and ".so" around it.
std::string SharedObjectName(const std::string& fileName) {
    std::string base = std::filesystem::path(fileName).filename().string();
    std::string lower = Lower(base);
    if (lower.size() > 4 && lower.ends_with(".dll")) {
        base.resize(base.size() - 4);
    } else if (lower.ends_with(".so")) {
        return base;
    }
    return "lib" + base + ".so";
}

// Keys are lowercased, so "celvixloadprobe.DLL" replaces or clears the same entry as
// "CelvixLoadProbe.dll". A stored empty path means "load nothing".
void SetOverride(const std::string& fileName, std::optional<std::string> path) {
    std::lock_guard guard(OverrideMutex());
    if (path) {
        Overrides()[Lower(fileName)] = *path;
    } else {
        Overrides().erase(Lower(fileName));
    }
}

void ClearOverrides() {
    std::lock_guard guard(OverrideMutex());
    Overrides().clear();
}

// When /proc/self/exe cannot be read this gives an empty string, ExecutableFolder then gives an
// empty folder too, and LoadLibraryA skips that step.
std::string ExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string ExecutableFolder() { return FolderOf(ExecutablePath()); }

}  // namespace celvix::library

using namespace celvix::library;

// noinline gives the function its own frame, so __builtin_return_address(0) is an address in the
// code that called it, and dladdr maps that address to the caller's library file.
__attribute__((noinline)) HMODULE LoadLibraryA(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        return nullptr;
    }
    // An override wins over every search step. An empty path returns null without loading
    // anything.
    if (auto path = OverrideFor(fileName)) {
        return path->empty() ? nullptr : Open(*path);
    }
    const std::string soName = SharedObjectName(fileName);

    Dl_info caller{};
    // The existence check lets a missing file pass on to the next place. A file that exists but
    // fails to load also falls through to the next place.
    if (dladdr(__builtin_return_address(0), &caller) != 0 && caller.dli_fname != nullptr) {
        std::string folder = FolderOf(caller.dli_fname);
        if (!folder.empty() && std::filesystem::exists(folder + "/" + soName)) {
            if (HMODULE module = Open(folder + "/" + soName)) {
                return module;
            }
        }
    }
    std::string exeFolder = ExecutableFolder();
    if (!exeFolder.empty() && std::filesystem::exists(exeFolder + "/" + soName)) {
        if (HMODULE module = Open(exeFolder + "/" + soName)) {
            return module;
        }
    }
    // soName contains no slash, so dlopen applies the dynamic linker's search path.
    return Open(soName);
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
    if (module == nullptr || procName == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(dlsym(module, procName));
}

// Returns false both for a null module and when dlclose reports an error.
bool FreeLibrary(HMODULE module) { return module != nullptr && dlclose(module) == 0; }
