/*
 * Checks and builds the strings the stores send: scheme prefixes compared without case, control
 * characters, plausible hosts and ports, percent-encoded paths and random temporary upload names.
 * It also closes a descriptor that a FileDescriptor owns.
 */
#include "remote/StoreParts.h"

#include <cctype>
#include <random>
#include <unistd.h>

namespace remote {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

// Bytes of 0x80 and above pass, so UTF-8 names are kept.
bool hasControlCharacter(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

namespace {

// The longest host name DNS can carry, and the longest label within one.
constexpr std::size_t kMaxHostNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

bool plausiblePort(const std::string& digits) {
    // At most five digits, so the long cannot overflow; "0" and "65536" fail the range check.
    if (digits.empty() || digits.size() > 5)
        return false;
    long port = 0;
    for (unsigned char c : digits) {
        if (!std::isdigit(c))
            return false;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535;
}

// Empty labels are refused: a leading dot and "a..b" here, and a trailing "a." by the final check.
// An IPv4 address passes as a series of digit labels.
bool plausibleHostName(const std::string& name) {
    if (name.empty() || name.size() > kMaxHostNameLength)
        return false;
    std::size_t label = 0;
    for (unsigned char c : name) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
        } else if (std::isalnum(c) || c == '-' || c == '_') {
            if (++label > kMaxLabelLength)
                return false;
        } else {
            return false;
        }
    }
    return label > 0;
}

bool plausibleIpv6(const std::string& address) {
    if (address.find(':') == std::string::npos)
        return false;
    for (unsigned char c : address)
        if (!(std::isxdigit(c) || c == ':' || c == '.'))
            return false;
    return true;
}

} // namespace

bool plausibleHost(const std::string& host) {
    std::string name = host;
    std::string port;
    // "[::1]:8080" checks "::1" as IPv6 and then "8080" as the port; "[::1]x" fails.
    if (!host.empty() && host[0] == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos || !plausibleIpv6(host.substr(1, close - 1)))
            return false;
        if (close + 1 == host.size())
            return true;
        if (host[close + 1] != ':')
            return false;
        return plausiblePort(host.substr(close + 2));
    }
    // Unbracketed, the host splits at the first colon, so a bare "::1" fails because ":1" is no
    // port.
    if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        if (!plausiblePort(port))
            return false;
    }
    return plausibleHostName(name);
}

std::string urlPath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
            out += static_cast<char>(c);
        else {
            out += '%';
            // The high nibble, then the low: a space (0x20) becomes "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string temporaryNameFor(const std::string& name) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += alphabet[random() % (sizeof alphabet - 1)];
    return name + ".upload-" + suffix;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace remote
