#pragma once
// An enclosure from a local media file: its size, its MIME type read from its
// contents, its playing time read from its tags and stream (TagLib), the
// address it gets on the web from the feed's media address, and the files
// the feed's enclosures name that go to the target with it.

#include "xml/XmlDom.h"

#include <string>
#include <string_view>
#include <vector>

// The bytes the type is read from: every form known here tells itself in
// its first page (an Ogg stream's codec header is inside its first 4 KiB).
inline constexpr std::size_t MediaSniffBytes = 4096;

struct MediaFileFacts {
    unsigned long long length = 0;
    // Empty when the contents are no audio or video form known here.
    std::string mimeType;
    // Whole seconds, rounded; -1 when TagLib could not tell.
    long long durationSeconds = -1;
};

// The MIME type the first bytes of a file show: "audio/mpeg" (ID3 tag or an
// MPEG audio frame), "audio/aac" (ADTS), "audio/x-m4a", "video/mp4",
// "video/x-m4v" or "video/quicktime" (by the MP4 brand), "audio/opus",
// "audio/ogg" or "video/ogg", "audio/flac", "audio/wav", "video/webm";
// empty for anything else.
std::string mediaTypeOf(std::string_view firstBytes);

// The facts of the file at path (UTF-8). Throws std::runtime_error with
// "Cannot open file <path>" when it cannot be read.
MediaFileFacts readMediaFile(const std::string& path);

// "hh:mm:ss", hours as many digits as needed (at least two); empty for a
// negative number.
std::u16string durationText(long long seconds);

// The address of the file named fileName (a path's last part is taken)
// under the media address base: base, a "/" when a base is given without
// one, and the name's UTF-8 percent-encoded except for letters, digits and
// "-._~".
std::u16string mediaAddressFor(std::u16string_view base, std::u16string_view fileName);

// A media file that goes to the target with the feed.
struct MediaUpload {
    std::string localPath; // UTF-8
    std::u16string fileName;
    std::u16string address; // as the enclosure names it
};

// The files the document's enclosures name under the media address: every
// enclosure url (each once, in document order) that is mediaAddressFor(base,
// name) for one file name, whose file of that name exists in mediaFolder.
// Names with a path separator, "." and ".." are never taken. Empty when base
// is empty.
std::vector<MediaUpload> mediaUploadsOf(const TXmlDocumentPtr& doc, std::u16string_view base,
                                        const std::string& mediaFolder);
