#pragma once
// Pieces the stores share: the checks of what goes into a URL or a server
// command, the scheme a location begins with, the URL form of a path, the
// temporary name an upload is stored under, and the local file being
// uploaded.

#include <string>
#include <string_view>

namespace remote {

// Whether s begins with prefix (given in lower case), ignoring the case of
// ASCII letters: a location's scheme.
bool startsWithNoCase(std::string_view s, std::string_view prefix);

// A control character would end a server command early or start a new one.
bool hasControlCharacter(const std::string& s);

// A host name (dot-separated labels of letters, digits, "-" and "_"), an IPv4
// address or a bracketed IPv6 address, with an optional ":port" (1 to
// 65535). Anything else would change the meaning of the URL built from it,
// or names no server: "ftpes:" or "sftp:" is a scheme typed wrong.
bool plausibleHost(const std::string& host);

// Percent-encodes a path for the URL; "/" stays a separator.
std::string urlPath(const std::string& path);

// A name beside the target that no reader asks for. Not a hidden name: some
// servers refuse to store those.
std::string temporaryNameFor(const std::string& name);

// Owns an open file descriptor (or -1) and closes it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace remote
