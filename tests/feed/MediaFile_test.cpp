// Enclosures from local files: media made by ffmpeg at test time, of known
// length, read for their size, type and playing time.

#include "feed/MediaFile.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test writes its files into a scratch folder of its own.
class MediaFileTest : public ::testing::Test {
protected:
    testsupport::ScratchFolder scratch_{"quillo-media"};
    // Initialised from scratch_, which is declared first and so is constructed before it.
    const fs::path dir_ = scratch_.path();

    // A file ffmpeg makes from a generated tone (and a test picture).
    std::string make(const std::string& name, const std::string& inputsAndCodecs) {
        const std::string path = (dir_ / name).string();
        // -nostdin keeps ffmpeg off the terminal, -v error keeps it quiet, -y overwrites, and the
        // quotes hold paths with spaces together.
        const std::string command =
            "ffmpeg -nostdin -v error -y " + inputsAndCodecs + " '" + path + "'";
        // EXPECT rather than ASSERT, so a failed encode is reported together with the command and
        // the test still goes on to read the path.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
};

TEST_F(MediaFileTest, RealMediaGiveTheirSizeTypeAndPlayingTime) {
    struct Case {
        const char* name;
        const char* ffmpeg;
        const char* type;
        // The expected playing time in whole seconds.
        long long seconds;
    };
    // The same tone is encoded into each container; the mp4 case muxes a test picture with it and
    // stops at the shorter stream.
    const Case cases[] = {
        {"tone.mp3", "-f lavfi -i sine=frequency=440:duration=3 -c:a libmp3lame", "audio/mpeg", 3},
        // Without a tag the file starts with an MPEG audio frame.
        {"bare.mp3", "-f lavfi -i sine=duration=4 -c:a libmp3lame -write_xing 0 -id3v2_version 0",
         "audio/mpeg", 4},
        {"tone.m4a", "-f lavfi -i sine=duration=5 -c:a aac", "audio/x-m4a", 5},
        {"tone.opus", "-f lavfi -i sine=duration=2 -c:a libopus", "audio/opus", 2},
        {"tone.ogg", "-f lavfi -i sine=duration=2 -c:a libvorbis", "audio/ogg", 2},
        {"tone.flac", "-f lavfi -i sine=duration=2", "audio/flac", 2},
        {"tone.wav", "-f lavfi -i sine=duration=2", "audio/wav", 2},
        {"clip.mp4",
         "-f lavfi -i testsrc=duration=2:size=64x64:rate=10 -f lavfi -i sine=duration=2 "
         "-c:v mpeg4 -c:a aac -shortest",
         "video/mp4", 2},
    };
    for (const Case& c : cases) {
        const std::string path = make(c.name, c.ffmpeg);
        const MediaFileFacts facts = readMediaFile(path);
        // The length is the file's byte size on disk, whatever its format.
        EXPECT_EQ(facts.length, fs::file_size(path)) << c.name;
        EXPECT_EQ(facts.mimeType, c.type) << c.name;
        EXPECT_EQ(facts.durationSeconds, c.seconds) << c.name;
    }
}

TEST_F(MediaFileTest, AFileThatIsNoMediaHasNoTypeNorTime) {
    const std::string path = (dir_ / "notes.mp3").string();
    // The .mp3 name is ignored: the 33 bytes of text give a length but no type and a duration of
    // -1.
    std::ofstream(path) << "just text, whatever the name says";
    const MediaFileFacts facts = readMediaFile(path);
    EXPECT_EQ(facts.length, 33u);
    EXPECT_EQ(facts.mimeType, "");
    EXPECT_EQ(facts.durationSeconds, -1);
    // A missing path and a directory both throw rather than returning empty facts.
    EXPECT_THROW(readMediaFile((dir_ / "missing.mp3").string()), std::runtime_error);
    EXPECT_THROW(readMediaFile(dir_.string()), std::runtime_error);
}

TEST_F(MediaFileTest, TheEnclosuresFilesUnderTheMediaAddressGoWithTheFeed) {
    std::ofstream(dir_ / "Episode 1.mp3") << "one";
    std::ofstream(dir_ / "caf\xC3\xA9.m4a") << "two";
    fs::create_directories(dir_ / "sub");
    std::ofstream(dir_ / "sub" / "x.mp3") << "deeper";
    // Of eight enclosures only two give uploads: the first Episode 1 and the café file, whose
    // address is trimmed of spaces and percent-decoded to UTF-8. The repeat, the missing file, the
    // encoded slash into sub, the dot-dot, the other host and the unencoded space all add nothing.
    const std::string xml =
        "<rss><channel>"
        "<item><enclosure url=\"https://m.example.com/pod/Episode%201.mp3\"/></item>"
        "<item><enclosure url=\" https://m.example.com/pod/caf%C3%A9.m4a \"/></item>"
        "<item><enclosure url=\"https://m.example.com/pod/Episode%201.mp3\"/></item>"
        "<item><enclosure url=\"https://m.example.com/pod/missing.mp3\"/></item>"
        "<item><enclosure url=\"https://m.example.com/pod/sub%2Fx.mp3\"/></item>"
        "<item><enclosure url=\"https://m.example.com/pod/..\"/></item>"
        "<item><enclosure url=\"https://elsewhere.example.com/pod/Episode%201.mp3\"/></item>"
        "<item><enclosure url=\"https://m.example.com/pod/Episode 1.mp3\"/></item>"
        "</channel></rss>";
    TXmlObjModel model;
    ASSERT_TRUE(model.loadFromMemory(xml.data(), xml.size()));
    const std::vector<MediaUpload> uploads =
        mediaUploadsOf(model.document(), u"https://m.example.com/pod", dir_.string());
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].localPath, (dir_ / "Episode 1.mp3").string());
    EXPECT_EQ(uploads[0].fileName, u"Episode 1.mp3");
    // The address is kept as the feed writes it, still percent-encoded.
    EXPECT_EQ(uploads[0].address, u"https://m.example.com/pod/Episode%201.mp3");
    EXPECT_EQ(uploads[1].fileName, u"caf\u00e9.m4a");
    // With an empty media address no enclosure matches.
    EXPECT_TRUE(mediaUploadsOf(model.document(), u"", dir_.string()).empty());
}

// A type is decided from a few leading bytes; an unknown or too-short start gives the empty
// string.
TEST(MediaFileTextTest, TypesFromTheFirstBytes) {
    EXPECT_EQ(mediaTypeOf(std::string("\xFF\xF1\x50\x80", 4)), "audio/aac");
    EXPECT_EQ(mediaTypeOf(std::string("\xFF\xEB\x90\x00", 4)), ""); // reserved MPEG version
    EXPECT_EQ(mediaTypeOf(std::string("\0\0\0\x18"
                                      "ftypM4V ",
                                      12)),
              "video/x-m4v");
    EXPECT_EQ(mediaTypeOf(std::string("\0\0\0\x14"
                                      "ftypqt  ",
                                      12)),
              "video/quicktime");
    // Only eight bytes: the box lacks a brand, so no type is given.
    EXPECT_EQ(mediaTypeOf(std::string("\0\0\0\x14"
                                      "ftyp",
                                      8)),
              "");
    // Built from a literal without a length, this string stops at the first NUL, so only OggS is
    // passed in, and that alone means audio.
    EXPECT_EQ(mediaTypeOf("OggS\0\x02...\x80theora"), "audio/ogg");
    // With its explicit length of 13 the whole marker is passed, and the type becomes video.
    EXPECT_EQ(mediaTypeOf(std::string("OggS\0\x02\x80theora", 13)), "video/ogg");
    EXPECT_EQ(mediaTypeOf("\x1A\x45\xDF\xA3"), "video/webm");
    EXPECT_EQ(mediaTypeOf(""), "");
}

TEST(MediaFileTextTest, DurationAndAddress) {
    // Hours are not wrapped at 24 and may take more than two digits, as 100 hours show; -1, the
    // unknown duration, gives empty text.
    EXPECT_EQ(durationText(0), u"00:00:00");
    EXPECT_EQ(durationText(3723), u"01:02:03");
    EXPECT_EQ(durationText(100 * 3600 + 59), u"100:00:59");
    EXPECT_EQ(durationText(-1), u"");

    // Only the file's last path component is used, and a space is percent-encoded.
    EXPECT_EQ(mediaAddressFor(u"https://example.com/media", u"/home/ann/Episode 1.mp3"),
              u"https://example.com/media/Episode%201.mp3");
    // A trailing slash on the base is not doubled; tilde, underscore, hyphen and dot stay as they
    // are, while the ampersand and each UTF-8 byte of é are encoded.
    EXPECT_EQ(mediaAddressFor(u"https://example.com/media/", u"caf\u00e9&co~_-.m4a"),
              u"https://example.com/media/caf%C3%A9%26co~_-.m4a");
    // A backslash separates path components too; with an empty base only the encoded name is
    // returned, and # becomes %23.
    EXPECT_EQ(mediaAddressFor(u"", u"C:\\a\\b#1.ogg"), u"b%231.ogg");
}

} // namespace
