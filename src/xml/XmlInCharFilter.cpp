/*
 * Turns the bytes of a regular file or a memory block into UTF-16 code units for the XML reader,
 * decoding UTF-8, ISO-8859-1, UTF-16 in either byte order or a charset named by the XML
 * declaration, and folding CR LF and a lone CR into LF. openFile or openMemory comes first; each
 * decode call then refills a window of at most chunk_ bytes with fillWindow, skips a byte order
 * mark on the first call, and hands the window to the decoder for the current encoding, which
 * moves p_ past the bytes it used. A sequence cut at the window's end stays unread for the next
 * call. A malformed one ends the call and is kept in pendingError_, which the next decode throws,
 * so the units before it are delivered first.
 */
#include "xml/XmlInCharFilter.h"

#include "xml/XmlMessages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The smallest decoding window, whatever BufferSize says: a window below a
// few bytes could never hold one whole UTF-8 sequence.
constexpr std::size_t kMinChunk = 16;
// A file is read in pieces of at least this size, however small the window.
constexpr std::size_t kMinRead = std::size_t(256) << 10;

// Each constant repeats one byte in all eight lanes, so one 64-bit operation in plainBlock tests
// eight bytes at once.
constexpr std::uint64_t Ones = 0x0101010101010101ull;
constexpr std::uint64_t Highs = 0x8080808080808080ull;
constexpr std::uint64_t CRs = 0x0D0D0D0D0D0D0D0Dull;

// Eight bytes that need no care: no byte above 0x7F (when asciiOnly) and no CR.
inline bool plainBlock(const std::uint8_t* p, bool asciiOnly) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    // A CR byte becomes zero here, and the next line marks zero lanes: a CR lane gives 0x00 - 0x01
    // = 0xFF, kept by ~0x00 and Highs. A borrow can also mark a lane above a real zero, which
    // leaves the yes-or-no answer unchanged.
    std::uint64_t x = w ^ CRs;
    std::uint64_t bad = (x - Ones) & ~x & Highs;
    // High-bit bytes are refused only for UTF-8; for ISO-8859-1 they widen unchanged.
    if (asciiOnly)
        bad |= w & Highs;
    return bad == 0;
}

// Widens the leading blocks of sixteen bytes that need no care (as
// plainBlock) and returns how many bytes it took.
inline std::size_t plainBlocks16(const std::uint8_t* p, const std::uint8_t* e, char16_t* out,
                                 bool asciiOnly) {
    std::size_t done = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    while (e - p >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // movemask collects the top bit of each lane, so bit i of bad is set when byte i is a CR
        // or, for UTF-8, at or above 0x80.
        int bad = _mm_movemask_epi8(_mm_cmpeq_epi8(x, cr));
        if (asciiOnly)
            bad |= _mm_movemask_epi8(x);
        // Sixteen units are stored; up to the first byte that needs care count.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(x, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(x, zero));
        if (bad) {
            // The lowest set bit is the first byte needing care; e.g. bad = 0x0020 counts five
            // bytes. The units stored past them are overwritten by the caller's later writes, so
            // out needs room for sixteen units even when fewer count.
            done += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bad)));
            break;
        }
        p += 16;
        out += 16;
        done += 16;
    }
#else
    (void)p;
    (void)e;
    (void)out;
    (void)asciiOnly;
#endif
    return done;
}

inline bool isTrail(std::uint8_t b) {
    return (b & 0xC0) == 0x80;
}

const std::u16string BadUtf8 = xmlmsg::wide(xmlmsg::kBadUtf8);

} // namespace

// chunk_ is the window size actually used: a BufferSize of 4 still gives 16-byte windows, while
// bufferSize_ keeps the value asked for, which decode tests before looking for a byte order mark.
TXmlInCharFilter::TXmlInCharFilter(std::size_t bufferSize)
    : bufferSize_(bufferSize), chunk_(std::max(bufferSize, kMinChunk)) {}

TXmlInCharFilter::~TXmlInCharFilter() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool TXmlInCharFilter::openFile(const std::string& path) {
    // Opened without waiting: a FIFO or device named here would hold the
    // open (and the load) until some other program came along.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        return false;
    struct stat st;
    // Only a regular file is accepted, and O_NONBLOCK is then cleared so later reads wait as
    // usual. Any failure resets fd_ to -1 so the destructor does not close it again.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // At least 256 KiB (262144 bytes) and never less than a window, so the file is read in large
    // pieces while windows stay small.
    readSize_ = std::max(chunk_, kMinRead);
    bytes_.reset(new std::uint8_t[readSize_]);
    p_ = e_ = readEnd_ = bytes_.get();
    return true;
}

// An empty bytes_ marks memory mode; eof_ is set at once because no reads follow.
void TXmlInCharFilter::openMemory(const char* bytes, std::size_t length) {
    p_ = e_ = reinterpret_cast<const std::uint8_t*>(bytes);
    memEnd_ = p_ + length;
    eof_ = true;
}

// Returns true when the window reaches the last byte of the input, which the decoders take to mean
// that a sequence cut at its end can never be completed.
bool TXmlInCharFilter::fillWindow() {
    if (!bytes_) {
        e_ = p_ + std::min<std::size_t>(chunk_, static_cast<std::size_t>(memEnd_ - p_));
        return e_ == memEnd_;
    }
    std::size_t left = static_cast<std::size_t>(readEnd_ - p_);
    // The file is read again only when fewer than chunk_ bytes remain; the unread tail, e.g. two
    // bytes of a three-byte sequence, moves to the buffer's start to join the new bytes.
    if (left < chunk_ && !eof_) {
        if (p_ != bytes_.get())
            std::memmove(bytes_.get(), p_, left);
        p_ = bytes_.get();
        // Reads until the buffer is full or the file ends; a read error other than EINTR is
        // treated like the end of the file.
        while (!eof_ && left < readSize_) {
            ssize_t n = ::read(fd_, bytes_.get() + left, readSize_ - left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                eof_ = true;
                break;
            }
            left += static_cast<std::size_t>(n);
        }
        readEnd_ = p_ + left;
    }
    e_ = p_ + std::min(chunk_, left);
    return eof_ && e_ == readEnd_;
}

void TXmlInCharFilter::detectByteOrderMark() {
    std::size_t n = static_cast<std::size_t>(e_ - p_);
    if (n >= 2 && p_[0] == 0xFE && p_[1] == 0xFF) {
        encoding_ = ceUTF16BE;
        p_ += 2;
    } else if (n >= 2 && p_[0] == 0xFF && p_[1] == 0xFE) {
        encoding_ = ceUTF16LE;
        p_ += 2;
    } else if (n >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) {
        p_ += 3;
    }
}

// True only when no error waits to be thrown, the window is consumed and no bytes remain in the
// file or memory block.
bool TXmlInCharFilter::finished() const {
    return pendingError_.empty() && p_ == e_ && (bytes_ ? eof_ && e_ == readEnd_ : e_ == memEnd_);
}

namespace {

// Raises a to z to upper case before comparing, so "utf-8" matches "UTF-8"; other characters must
// be equal.
bool sameNameNoCase(const std::u16string& a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

void TXmlInCharFilter::switchEncoding(const std::u16string& name) {
    // Acts only while the input is still read as UTF-8 with no charset, so a UTF-16 byte order
    // mark or an earlier switch wins over the declaration.
    if (encoding_ != ceUTF8 || charset_ || sameNameNoCase(name, u"UTF-8"))
        return;
    if (sameNameNoCase(name, u"ISO-8859-1"))
        encoding_ = ceISO88591;
    else
        charset_ = TXmlCharset::open(name);
}

// CR is written as LF at once and remembered, and an LF straight after it is dropped: CR LF gives
// one LF, CR CR LF gives two. crPending_ lasts across calls, so a pair split between windows still
// folds.
inline char16_t* TXmlInCharFilter::put(char16_t c, char16_t* out) {
    if (c == u'\r') {
        crPending_ = true;
        *out++ = u'\n';
        return out;
    }
    if (c == u'\n' && crPending_) {
        crPending_ = false;
        crLf_ = true;
        return out;
    }
    crPending_ = false;
    *out++ = c;
    return out;
}

std::size_t TXmlInCharFilter::decode(char16_t* out) {
    if (!pendingError_.empty())
        throw EXmlFilterError(pendingError_);
    bool last = fillWindow();
    if (!started_) {
        started_ = true;
        if (bufferSize_ >= 3)
            detectByteOrderMark();
    }
    const std::uint8_t* lim = e_;
    if (inDeclaration_) {
        // Hand out the input in pieces that end after a quote or a '>' or
        // before a '<', so that an encoding named by the XML declaration
        // (however malformed) applies to every byte after its value.
        if (encoding_ != ceUTF8 || charset_) {
            inDeclaration_ = false;
        } else {
            // E.g. <?xml version="1.0" encoding="ISO-8859-1"?> comes out as <?xml version=" then
            // 1.0" then encoding=" and so on. A '<' at the piece's own start does not end it, so
            // each piece holds at least one byte.
            for (const std::uint8_t* q = p_; q < e_; ++q) {
                std::uint8_t b = *q;
                if (b == '<' && q != p_) {
                    lim = q;
                    break;
                }
                if (b == '>' || b == '"' || b == '\'') {
                    lim = q + 1;
                    break;
                }
            }
            // The piece ends at an ASCII byte, so a sequence cut there is malformed.
            if (lim != e_)
                last = true;
        }
    }
    if (charset_)
        return decodeCharset(lim, last, out);
    switch (encoding_) {
    case ceISO88591:
        return decodeLatin1(lim, out);
    case ceUTF16LE:
        return decodeUtf16(lim, last, false, out);
    case ceUTF16BE:
        return decodeUtf16(lim, last, true, out);
    default:
        return decodeUtf8(lim, last, out);
    }
}

std::size_t TXmlInCharFilter::decodeUtf8(const std::uint8_t* e, bool last, char16_t* out) {
    char16_t* const start = out;
    const std::uint8_t* p = p_;
    while (p < e) {
        // The fast path writes units without put, so it runs only when no CR is pending: an LF
        // after a CR must pass through put to be dropped.
        if (!crPending_) {
            // Runs of ASCII and whole two- and three-byte sequences that need
            // no range check beyond their trail bytes; the rest goes below.
            // Blocks are tried again after a few ASCII characters in a row,
            // not after every character of mixed text.
            int asciiRun = 8;
            for (;;) {
                // asciiRun starts at 8 so blocks are tried at once; text with a non-ASCII
                // character every few letters keeps resetting it and skips the block tests.
                if (asciiRun >= 8) {
                    std::size_t wide = plainBlocks16(p, e, out, true);
                    p += wide;
                    out += wide;
                    while (e - p >= 8 && plainBlock(p, true)) {
                        for (int i = 0; i < 8; ++i)
                            out[i] = p[i];
                        p += 8;
                        out += 8;
                    }
                    asciiRun = 0;
                }
                if (p == e)
                    break;
                std::uint8_t b = *p;
                if (b < 0x80) {
                    if (b == '\r')
                        break;
                    *out++ = b;
                    ++p;
                    ++asciiRun;
                    continue;
                }
                asciiRun = 0;
                // C2 to DF lead a two-byte sequence needing only the trail check; e.g. C3 A9 gives
                // 0xC0 | 0x29 = U+00E9.
                if (b >= 0xC2 && b <= 0xDF) {
                    if (e - p < 2 || !isTrail(p[1]))
                        break;
                    *out++ = static_cast<char16_t>(((b & 0x1F) << 6) | (p[1] & 0x3F));
                    p += 2;
                } else if (b >= 0xE1 && b <= 0xEF && b != 0xED) {
                    if (e - p < 3 || !isTrail(p[1]) || !isTrail(p[2]))
                        break;
                    *out++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) |
                                                   (p[2] & 0x3F));
                    p += 3;
                } else {
                    break;
                }
            }
            if (p == e)
                break;
        }
        std::uint8_t b = *p;
        if (b < 0x80) {
            out = put(b, out);
            ++p;
            continue;
        }
        int len;
        std::uint32_t cp;
        // The ranges exclude overlong forms and non-scalars: E0 takes A0 to BF, ED 80 to 9F (no
        // surrogates), F0 90 to BF, F4 80 to 8F (nothing above U+10FFFF).
        std::uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            // 80 to C1 and F5 to FF never begin a sequence; p_ is left at the bad byte.
            pendingError_ = BadUtf8;
            break;
        }
        std::ptrdiff_t have = e - p;
        bool bad = false;
        // Only bytes present in the window are checked, so a bad trail is caught even in a
        // sequence cut short.
        for (int i = 1; i < len && i < have; ++i) {
            std::uint8_t t = p[i];
            if (i == 1 ? (t < lo || t > hi) : !isTrail(t)) {
                bad = true;
                break;
            }
            cp = (cp << 6) | (t & 0x3F);
        }
        if (bad || (have < len && last)) {
            pendingError_ = BadUtf8;
            break;
        }
        if (have < len)
            break; // the rest of the sequence comes with the next window
        // E.g. F0 9F 98 80 gives cp 0x1F600, then 0xF600, so the units are 0xD800 + 0x3D = 0xD83D
        // and 0xDC00 + 0x200 = 0xDE00. The pair bypasses put, so crPending_ is cleared here.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            crPending_ = false;
        } else {
            out = put(static_cast<char16_t>(cp), out);
        }
        p += len;
    }
    p_ = p;
    return static_cast<std::size_t>(out - start);
}

// Every byte is its own code unit, so only CR needs put.
std::size_t TXmlInCharFilter::decodeLatin1(const std::uint8_t* e, char16_t* out) {
    char16_t* const start = out;
    const std::uint8_t* p = p_;
    while (p < e) {
        if (!crPending_) {
            std::size_t wide = plainBlocks16(p, e, out, false);
            p += wide;
            out += wide;
            while (e - p >= 8 && plainBlock(p, false)) {
                for (int i = 0; i < 8; ++i)
                    out[i] = p[i];
                p += 8;
                out += 8;
            }
            if (p == e)
                break;
        }
        out = put(*p++, out);
    }
    p_ = p;
    return static_cast<std::size_t>(out - start);
}

std::size_t TXmlInCharFilter::decodeUtf16(const std::uint8_t* e, bool last, bool bigEndian,
                                          char16_t* out) {
    char16_t* const start = out;
    const std::uint8_t* p = p_;
    // E.g. little-endian bytes 3D D8 give 0xD83D.
    auto unit = [bigEndian](const std::uint8_t* q) {
        return static_cast<char16_t>(bigEndian ? (q[0] << 8) | q[1] : (q[1] << 8) | q[0]);
    };
    const std::u16string bad = xmlmsg::wide(bigEndian ? xmlmsg::kBadUtf16BE : xmlmsg::kBadUtf16LE);
    while (e - p >= 2) {
        char16_t c = unit(p);
        // A high surrogate needs a low one after it; if that is not yet in the window, decoding
        // waits unless this is the last window.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (e - p < 4) {
                if (last)
                    pendingError_ = bad;
                break;
            }
            char16_t d = unit(p + 2);
            if (d < 0xDC00 || d > 0xDFFF) {
                pendingError_ = bad;
                break;
            }
            *out++ = c;
            *out++ = d;
            crPending_ = false;
            p += 4;
            continue;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) {
            pendingError_ = bad;
            break;
        }
        out = put(c, out);
        p += 2;
    }
    // An odd byte left at the very end of the input can never form a unit.
    if (last && pendingError_.empty() && e - p == 1)
        pendingError_ = bad;
    p_ = p;
    return static_cast<std::size_t>(out - start);
}

std::size_t TXmlInCharFilter::decodeCharset(const std::uint8_t* e, bool last, char16_t* out) {
    char16_t* const start = out;
    // Decoded into the caller's room first, then through put() in place:
    // line-end folding only ever shortens.
    char16_t* end = out;
    // Invalid, or Incomplete in the last window, is stored below as the pending error and thrown
    // by the next decode.
    TXmlCharset::Decoded d = charset_->decode(p_, e, end, chunk_);
    for (char16_t* q = out; q < end; ++q)
        out = put(*q, out);
    if (d == TXmlCharset::Decoded::Invalid || (d == TXmlCharset::Decoded::Incomplete && last))
        pendingError_ = BadUtf8;
    return static_cast<std::size_t>(out - start);
}
