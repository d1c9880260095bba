#pragma once
// A fresh private folder for the files of one test, made by mkdtemp under the
// system's temporary folder (so no other test, process or earlier run shares
// it) and removed with everything in it when the value goes. No Qt, so every
// test program can use it.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

// The bytes of a file, or "<missing>" when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes bytes to a file, making the folders it lies in first.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class ScratchFolder {
public:
    // prefix starts the folder's name, for whoever finds one left by a crash.
    explicit ScratchFolder(const std::string& prefix = "quillo-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        path_ = pattern;
    }
    ~ScratchFolder() {
        namespace fs = std::filesystem;
        std::error_code ec;
        // A test may have taken away the right to write, to see a save fail.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }
    // Writes a file of the folder (and the folders it lies in); its full path.
    std::string write(const std::filesystem::path& name, const std::string& bytes) const {
        writeFile(path_ / name, bytes);
        return (path_ / name).string();
    }
    std::string read(const std::filesystem::path& name) const { return readFile(path_ / name); }

private:
    std::filesystem::path path_;
};

} // namespace testsupport
