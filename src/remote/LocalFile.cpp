// replaceFileWhole (remote/Remote.h): a local file replaced whole or not at
// all, as every file the program writes is.

#include "remote/Remote.h"
#include "remote/Transfer.h"

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Symbolic links followed to the file a path names: a loop of links must
// not hold a save (the system's own bound is 40 as well).
constexpr int kMaxLinkHops = 40;

// The file a path finally names, following symbolic links (a dangling link
// names the file to be created).
std::string resolveLinks(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        char buf[PATH_MAX];
        ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
        if (n < 0)
            return p;
        std::string target(buf, std::size_t(n));
        if (target.empty() || target[0] != '/') {
            std::size_t slash = p.rfind('/');
            target = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + target;
        }
        p = target;
    }
    return p;
}

} // namespace

bool replaceFileWhole(const std::string& path, const std::function<bool(const TFileWrite&)>& fill,
                      const std::function<std::string()>& wholeBytes) {
    std::string target = resolveLinks(path);
    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists &&
        (!S_ISREG(st.st_mode) || access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0))
        return false;
    std::size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty())
        return false;
    std::string temp = (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0 && exists) {
        // A folder that takes no new files but holds a writable target (a
        // published feed set up by an administrator): overwrite in place.
        const std::string bytes = wholeBytes();
        int out = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        bool ok = out >= 0 && remote::writeAll(out, bytes) && fsync(out) == 0;
        if (out >= 0)
            ok = ::close(out) == 0 && ok;
        return ok;
    }
    if (fd < 0)
        return false;
    mode_t mode;
    if (exists)
        mode = st.st_mode & 07777;
    else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok;
    try {
        const TFileWrite write = [fd](std::string_view bytes) {
            return remote::writeAll(fd, bytes);
        };
        ok = fchmod(fd, mode) == 0 && fill(write) && fsync(fd) == 0;
    } catch (...) {
        // Nothing of a write that could not be finished is left behind.
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    if (exists && ok)
        (void)!fchown(fd, st.st_uid, st.st_gid);
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}
