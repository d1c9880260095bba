// Feeds of other kinds made into RSS 2.0: real-shaped Atom, RSS 1.0 and RSS
// 0.91 files converted, the result put through the feed check and read with
// feedparser beside the original.

#include "feed/FeedCheck.h"
#include "feed/FeedConvert.h"
#include "feed/FeedFiles.h"
#include "xml/XmlWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{' << list.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace {

// Data files are looked up under the build's test data path followed by "/convert/". The trailing
// slash lets a bare file name be appended directly, as with DataDir + "compare_entries.py".
const QString DataDir = QStringLiteral(QUILLO_TEST_DATA "/convert/");

// Turns the UTF-16 strings of feed findings into UTF-8 std::string by way of encodeXmlText with
// ceUTF8, so that errors can be joined and compared as plain strings.
std::string utf8(const std::u16string& s) {
    return encodeXmlText(s, ceUTF8, false);
}

// A document loaded as the window loads a file it may convert: text kept as
// it stands.
struct Source {
    TXmlObjModel model;
    // Normalizing is switched off before the load, so the loaded document keeps its text
    // unchanged. A failed load is recorded as a test failure, but the object is still built.
    explicit Source(const QByteArray& bytes) {
        model.setNormalizeData(false);
        EXPECT_TRUE(model.loadFromMemory(bytes.constData(), std::size_t(bytes.size())));
    }
    // Lets a case pass inline XML text. It goes through the byte-array constructor, so both paths
    // load the same way.
    explicit Source(const char* text) : Source(QByteArray(text)) {}
    // Dereferences the model's document without a check, so it relies on the load in the
    // constructor having produced one.
    const TXmlDocument& doc() const { return *model.document(); }
};

// A file that cannot be opened gives an empty byte array rather than an error. The failure then
// shows up later, as a failed load or a content mismatch.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The feed check's errors of a file, loaded as the program loads a feed.
std::vector<std::string> checkErrors(const QByteArray& bytes) {
    // Unlike Source, this loads with the model's default settings, the way a feed is opened in the
    // program.
    TXmlObjModel model;
    EXPECT_TRUE(model.loadFromMemory(bytes.constData(), std::size_t(bytes.size())));
    // Only findings of Error severity are kept, each formatted as "place: message". An empty
    // vector therefore means the check found no errors, which is what the conversion test expects.
    std::vector<std::string> errors;
    for (const FeedFinding& f : checkFeed(*model.document()))
        if (f.severity == FeedSeverity::Error)
            errors.push_back(utf8(findingPlace(f)) + ": " + utf8(f.message));
    return errors;
}

// What feedparser makes of both files, compared entry by entry.
QJsonObject compareWithFeedparser(const QString& original, const QString& converted) {
    // Runs compare_entries.py from the data directory under /usr/bin/python3, with the original
    // and the converted path as its two arguments.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {DataDir + QStringLiteral("compare_entries.py"), original, converted});
    // Waits at most 60000 ms, that is 60 s. On a timeout the process is killed and waited for
    // again before returning, so it is not destroyed while still running.
    if (!python.waitForFinished(60000)) {
        python.kill();
        python.waitForFinished();
        // The returned object then has no "entries" key. The caller's check reads that as 0 and
        // fails.
        return {{QStringLiteral("problem"), QStringLiteral("feedparser did not finish")}};
    }
    // If stdout is not a JSON object, object() yields an empty one, and every later check sees
    // missing values. Stderr is added under "stderr" so a failed check can print what the script
    // reported.
    QJsonObject result = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    result.insert(QStringLiteral("stderr"), QString::fromUtf8(python.readAllStandardError()));
    return result;
}

} // namespace

// Shows that the format is read from the root element and its namespace. The older Atom namespace,
// an RSS version of 3.0 or none, and an RDF root with no RSS child all count as Unknown. The
// version ' 0.94 ', spaces included, still gives "RSS 0.94".
TEST(FeedConvertTest, TheKindOfFeedIsToldByTheDocumentElementAndItsNamespace) {
    const struct {
        const char* xml;
        FeedFormat format;
        const char* name;
    } cases[] = {
        {"<feed xmlns='http://www.w3.org/2005/Atom'/>", FeedFormat::Atom1, "Atom 1.0"},
        {"<a:feed xmlns:a='http://www.w3.org/2005/Atom'/>", FeedFormat::Atom1, "Atom 1.0"},
        {"<feed xmlns='http://purl.org/atom/ns#' version='0.3'/>", FeedFormat::Unknown, ""},
        {"<feed/>", FeedFormat::Unknown, ""},
        {"<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
         "xmlns='http://purl.org/rss/1.0/'><channel/></rdf:RDF>",
         FeedFormat::Rss1, "RSS 1.0"},
        {"<RDF xmlns='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<r:item xmlns:r='http://purl.org/rss/1.0/'/></RDF>",
         FeedFormat::Rss1, "RSS 1.0"},
        {"<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
         "xmlns='http://my.netscape.com/rdf/simple/0.9/'><channel/></rdf:RDF>",
         FeedFormat::Rss090, "RSS 0.90"},
        {"<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><x/></rdf:RDF>",
         FeedFormat::Unknown, ""},
        {"<rss version='0.91'><channel/></rss>", FeedFormat::Rss09x, "RSS 0.91"},
        {"<rss version=' 0.94 '><channel/></rss>", FeedFormat::Rss09x, "RSS 0.94"},
        {"<rss version='2.0'><channel/></rss>", FeedFormat::Rss2, "RSS 2.0"},
        {"<rss version='3.0'><channel/></rss>", FeedFormat::Unknown, ""},
        {"<rss><channel/></rss>", FeedFormat::Unknown, ""},
        {"<html><body>Not found</body></html>", FeedFormat::Unknown, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const Source source(c.xml);
        const TFeedKind kind = feedKindOf(source.doc());
        EXPECT_EQ(kind.format, c.format);
        EXPECT_EQ(kind.name, QString::fromUtf8(c.name));
        // isConvertible must be true exactly for known formats other than RSS 2.0, since RSS 2.0
        // is already the format being produced.
        EXPECT_EQ(isConvertible(kind.format),
                  c.format != FeedFormat::Unknown && c.format != FeedFormat::Rss2);
    }
}

// Each converted feed passes the check without errors, and feedparser reads
// from it the entries it reads from the original; the fields RSS 2.0 spells
// its own way are written as it asks, and what could not go is named.
TEST(FeedConvertTest, ConvertedFeedsPassTheCheckAndReadTheSameInFeedparser) {
    // Each case names a data file, byte substrings its output must contain, substrings it must not
    // contain, and the exact notes list. The strings show escaping carried through. An escaped
    // "&amp;" inside HTML text comes out as "&amp;amp;", and XHTML markup is written as escaped
    // HTML.
    const struct {
        const char* file;
        QStringList contains; // lines of the converted file
        // Any occurrence fails the case. For example, "xmlns:atom" makes sure no Atom namespace
        // declaration is left in the output.
        QStringList absent;
        // Compared with EXPECT_EQ, so both the order and the wording of each note must match
        // exactly.
        QStringList notes;
    } cases[] = {
        {"blog.atom",
         {"<title>Notes from the Allotment</title>",
          "<description>Growing things on a windy hill</description>",
          "<link>https://allotment.example.org/</link>",
          "<language>en-GB</language>",
          "<copyright>\u00a9 2024 Ruth Pennington</copyright>",
          "<managingEditor>ruth@allotment.example.org (Ruth Pennington)</managingEditor>",
          "<lastBuildDate>Sat, 02 Mar 2024 18:30:00 +0100</lastBuildDate>",
          "<generator>Blogware 4.2</generator>",
          "<url>https://allotment.example.org/logo.png</url>",
          "<title>Broad beans &amp; the first frost</title>",
          "<description>The beans survived &amp;amp; the fleece did not.</description>",
          "<author>ruth@allotment.example.org (Ruth Pennington)</author>",
          "<category domain=\"https://allotment.example.org/topics\">vegetables</category>",
          "<guid isPermaLink=\"false\">tag:allotment.example.org,2009:post-412</guid>",
          "<pubDate>Sat, 02 Mar 2024 09:15:00 +0100</pubDate>",
          "<guid>https://allotment.example.org/2024/02/seeds</guid>",
          "<dc:creator>Tom Hale</dc:creator>",
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"",
          "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"",
          "<pubDate>Tue, 20 Feb 2024 21:04:11 +0000</pubDate>",
          "<description>&lt;p>Three catalogues arrived &lt;em>on the same day&lt;/em>.&lt;/p>"},
         {"feed.atom", "xmlns:atom"},
         {"the feed's own address (link rel=\"self\"): it names the Atom feed", "the feed's id",
          "link rel=\"replies\" (1 entry)", "contributor (1 entry)",
          "rights of single entries (1 entry)", "XHTML written as HTML (1 entry)"}},
        {"podcast.atom",
         {"<enclosure url=\"https://cdn.harbourlights.example.com/audio/ep42.mp3\" "
          "length=\"28311552\" type=\"audio/mpeg\"/>",
          "<enclosure url=\"https://cdn.harbourlights.example.com/audio/ep41.ogg\" length=\"0\" "
          "type=\"audio/ogg\"/>",
          "<author>studio@harbourlights.example.com (Harbour Lights)</author>",
          "<url>https://harbourlights.example.com/favicon.ico</url>",
          "<guid isPermaLink=\"false\">urn:uuid:1225c695-cfb8-4ebb-aaaa-80da344efa6a</guid>"},
         {"xmlns:dc", "xmlns:content"},
         {"the feed's own address (link rel=\"self\"): it names the Atom feed", "the feed's id"}},
        {"github.atom",
         {"<link>https://github.com/inkwell/quill/releases</link>",
          "<link>https://github.com/inkwell/quill/releases/tag/v2.1.0</link>",
          "<link>https://github.com/inkwell/quill/releases/tag/v2.0.0</link>",
          "<description xml:base=\"https://github.com/inkwell/quill/\">&lt;p>First stable "
          "release.&lt;/p></description>",
          "<pubDate>Thu, 11 Apr 2024 08:30:00 -0700</pubDate>", "<dc:creator>mara</dc:creator>",
          "<language>en-US</language>"},
         {"<author>"},
         {"the feed's id", "the feed's own address (link rel=\"self\"): it names the Atom feed",
          "the feed has no subtitle: its title is the description", "media:thumbnail (2 entries)"}},
        {"updated-only.atom",
         {"<pubDate>Tue, 09 Jan 2024 23:59:59 +0530</pubDate>",
          "<lastBuildDate>Tue, 09 Jan 2024 23:59:59 +0530</lastBuildDate>",
          "<guid>http://status.example.net/incidents/17</guid>",
          "<description>Queues are empty again; no mail was lost. 3 &amp;lt; 4.</description>"},
         {},
         {"the feed's id", "the feed has no subtitle: its title is the description"}},
        {"news.rdf",
         {"<title>F\u00eate moved to the school field</title>",
          "<pubDate>Tue, 05 Mar 2024 "
          "07:45:00 +0000</pubDate>",
          "<pubDate>Mon, 04 Mar 2024 00:00:00 +0000</pubDate>",
          "<dc:creator>Margaret Oduya</dc:creator>", "<category>Events</category>",
          "<guid>http://village.example.org/2024/03/fete</guid>",
          "<url>http://village.example.org/gazette.gif</url>", "<language>en</language>",
          "<copyright>Copyright 2024 The Gazette</copyright>",
          "<content:encoded>&lt;p>New times from Monday: &lt;b>07:10&lt;/b>, "
          "&lt;b>08:25&lt;/b>.&lt;/p></content:encoded>"},
         {"rdf:"},
         {"slash:comments (1 item)"}},
        {"rss091.xml",
         {"<rss version=\"2.0\">", "<textInput>", "<width>88</width>",
          "<managingEditor>films@paradiso.example.com (Ada Reel)</managingEditor>"},
         {"textinput", "0.91"},
         {}},
    };
    // All converted files go into one temporary directory, which is removed when the test ends.
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString original = DataDir + QString::fromUtf8(c.file);
        const Source source(readFile(original));
        // An empty QUrl means there is no address to resolve relative links against.
        const TFeedConversion conversion = convertToRss2(source.doc(), QUrl());
        // A null feed ends the whole test, not just this case, because every step below
        // dereferences it.
        ASSERT_TRUE(conversion.feed);
        EXPECT_EQ(conversion.notes, c.notes);

        // The serialized bytes must begin with the UTF-8 XML declaration, whatever encoding the
        // source used.
        const std::string bytes = xmlBytes(*conversion.feed);
        const QByteArray written(bytes.data(), qsizetype(bytes.size()));
        EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << bytes;
        for (const QString& line : c.contains)
            EXPECT_TRUE(written.contains(line.toUtf8())) << line.toStdString() << "\n" << bytes;
        for (const QString& line : c.absent)
            EXPECT_FALSE(written.contains(line.toUtf8())) << line.toStdString() << "\n" << bytes;
        EXPECT_EQ(checkErrors(written), std::vector<std::string>());

        // The output name is the data file name plus ".xml", so blog.atom is written as
        // blog.atom.xml in the temporary directory.
        const QString converted = out.filePath(QString::fromUtf8(c.file) + QStringLiteral(".xml"));
        {
            // The inner block closes the QFile before the script runs, so the whole file is on
            // disk when feedparser reads it.
            QFile file(converted);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(written);
        }
        const QJsonObject read = compareWithFeedparser(original, converted);
        // At least two entries must be read from the converted file. A case with fewer fails, and
        // the failure prints the script's stderr.
        EXPECT_GE(read.value(QStringLiteral("entries")).toInt(), 2)
            << read["stderr"].toString().toStdString();
        // feedparser must recognize the converted file as RSS 2.0, reported as "rss20".
        EXPECT_EQ(read.value(QStringLiteral("version")).toString(), QStringLiteral("rss20"));
        // The bozo value must read as an empty string. A missing key or a non-string value also
        // reads as empty here.
        EXPECT_EQ(read.value(QStringLiteral("bozo")).toString(), QString());
        // An empty differences array means every entry compared alike. On failure the whole result
        // is printed as JSON.
        EXPECT_EQ(read.value(QStringLiteral("differences")).toArray(), QJsonArray())
            << QJsonDocument(read).toJson().toStdString();
    }
}

// Relative addresses resolve against the address the feed came from, under
// any xml:base, and stay as written, with a note, when there is no base.
TEST(FeedConvertTest, RelativeLinksResolveAgainstTheFeedAddress) {
    const Source source(
        "<feed xmlns='http://www.w3.org/2005/Atom'><title>T</title><link href='/'/>"
        "<entry xml:base='posts/'><title>A</title><link href='a.html'/><id>urn:a</id>"
        "<link rel='enclosure' href='../media/a.mp3' type='audio/mpeg' length='5'/></entry>"
        "</feed>");
    // Returns the whole serialized feed as one string, not split into lines.
    const auto linesOf = [](const TFeedConversion& conversion) {
        return QString::fromStdString(xmlBytes(*conversion.feed));
    };
    const TFeedConversion fetched =
        convertToRss2(source.doc(), QUrl(QStringLiteral("http://site.test/blog/feed.atom")));
    const QString text = linesOf(fetched);
    EXPECT_TRUE(text.contains(QStringLiteral("<link>http://site.test/</link>")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<link>http://site.test/blog/posts/a.html</link>")));
    EXPECT_TRUE(text.contains(QStringLiteral("url=\"http://site.test/blog/media/a.mp3\"")));
    // When a base is given, no note about relative addresses may appear.
    EXPECT_FALSE(fetched.notes.join(u'\n').contains(QStringLiteral("relative")));

    // With no address, even the xml:base is not applied: the link stays "a.html", and the fixed
    // note is added.
    const TFeedConversion local = convertToRss2(source.doc(), QUrl());
    EXPECT_TRUE(linesOf(local).contains(QStringLiteral("<link>a.html</link>")));
    EXPECT_TRUE(local.notes.contains(QStringLiteral(
        "relative addresses with no base to resolve them against are written as they stand")));
}

// Dates RSS 2.0 cannot hold and content it cannot carry are named, once per
// kind, with the number of entries; what is not a feed converts to nothing.
TEST(FeedConvertTest, WhatCannotBeCarriedIsCountedPerKind) {
    // Both entries hold a date that cannot be read, "last Tuesday" and the impossible 30 February.
    // Both also carry a source element, one of them empty, so each of those kinds counts 2
    // entries. The content src and the image/png content count 1 entry each.
    const Source source(
        "<feed xmlns='http://www.w3.org/2005/Atom'><title>T</title><subtitle>S</subtitle>"
        "<link href='http://t.test/'/>"
        "<entry><title>A</title><id>urn:a</id><published>last Tuesday</published>"
        "<content src='http://t.test/a.pdf' type='application/pdf'/><source><title>X</title>"
        "</source></entry>"
        "<entry><title>B</title><id>urn:b</id><published>2024-02-30T00:00:00Z</published>"
        "<content type='image/png'>iVBORw0KGgo=</content><source/></entry></feed>");
    const TFeedConversion conversion = convertToRss2(source.doc(), QUrl());
    // The notes must come in exactly this order, one note per kind, never one per entry.
    EXPECT_EQ(conversion.notes,
              (QStringList{"source feed (2 entries)",
                           "content held at another address (content src) (1 entry)",
                           "dates that could not be read (2 entries)",
                           "content of type image/png (1 entry)"}));
    const QString text = QString::fromStdString(xmlBytes(*conversion.feed));
    // Neither date could be read, so no pubDate may be written at all.
    EXPECT_FALSE(text.contains(QStringLiteral("pubDate"))) << text.toStdString();

    // Input that is already RSS 2.0, and input that is not a feed, both give a null feed.
    EXPECT_FALSE(convertToRss2(Source("<rss version='2.0'><channel/></rss>").doc(), QUrl()).feed);
    EXPECT_FALSE(convertToRss2(Source("<html/>").doc(), QUrl()).feed);
}

// An entry counts once per kind, and a feed full of elements of its own gets
// a message of bounded length.
TEST(FeedConvertTest, NotesCountEntriesAndStayShort) {
    // The first entry holds two contributors but must give a single "contributor (1 entry)" note.
    // Then 500 feed-level x:f elements and 500 entries, each with its own x:e element, are
    // appended.
    QByteArray atom = "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:x='urn:x'><title>T</title>"
                      "<subtitle>S</subtitle><link href='http://t.test/'/>"
                      "<entry><title>A</title><contributor><name>a</name></contributor>"
                      "<contributor><name>b</name></contributor></entry>";
    for (int i = 0; i < 500; ++i)
        atom += "<x:f" + QByteArray::number(i) + "/><entry><title>E</title><x:e" +
                QByteArray::number(i) + "/></entry>";
    atom += "</feed>";
    const TFeedConversion conversion = convertToRss2(Source(atom).doc(), QUrl());
    // The expected 62 notes are 30 feed-level names, a "further elements of the feed" line, 30
    // entry-level names and a "further elements" line.
    ASSERT_EQ(conversion.notes.size(), 30 + 1 + 30 + 1);
    EXPECT_EQ(conversion.notes[0], "x:f0 of the feed");
    EXPECT_EQ(conversion.notes[30], "further elements of the feed");
    EXPECT_EQ(conversion.notes[31], "contributor (1 entry)");
    EXPECT_EQ(conversion.notes[32], "x:e0 (1 entry)");
    // The 30 entry-level slots hold contributor plus x:e0 to x:e28. That leaves x:e29 to x:e499,
    // which is 471 entries, counted together.
    EXPECT_EQ(conversion.notes.back(), "further elements (471 entries)");
}

// The expected names show the rule. The last extension is replaced by "-rss2.xml", and an attempt
// above 1 adds "-N". So v1.2.rdf keeps "v1.2", and releases, which has no extension, becomes
// releases-rss2-3.xml.
TEST(FeedConvertTest, TheNewFileGoesBesideTheOriginalUnderAFreeName) {
    const struct {
        const char* original;
        int attempt;
        const char* expected;
    } names[] = {
        {"/feeds/news.xml", 1, "/feeds/news-rss2.xml"},
        {"/feeds/news.xml", 2, "/feeds/news-rss2-2.xml"},
        {"/feeds/blog.atom", 1, "/feeds/blog-rss2.xml"},
        {"/feeds/releases", 3, "/feeds/releases-rss2-3.xml"},
        {"/feeds/v1.2.rdf", 1, "/feeds/v1.2-rss2.xml"},
    };
    for (const auto& n : names)
        EXPECT_EQ(convertedFeedPath(QString::fromUtf8(n.original), n.attempt),
                  QString::fromUtf8(n.expected));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString original = dir.filePath(QStringLiteral("news.xml"));
    // An ASSERT inside this lambda returns only from the lambda. A failed open is recorded, but
    // the test goes on.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(original, "<feed/>");
    // This takes the first free name, so the next write must move on to attempt 2.
    write(dir.filePath(QStringLiteral("news-rss2.xml")), "taken");

    // Each call returns the path it wrote to. The second call finds -2 taken by the first and
    // picks -3.
    EXPECT_EQ(writeConvertedFeed(original, "second"),
              dir.filePath(QStringLiteral("news-rss2-2.xml")));
    EXPECT_EQ(writeConvertedFeed(original, "third"),
              dir.filePath(QStringLiteral("news-rss2-3.xml")));
    // The original and the existing file must keep their bytes: writing never overwrites.
    EXPECT_EQ(readFile(original), "<feed/>");
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("news-rss2.xml"))), "taken");
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("news-rss2-2.xml"))), "second");
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("news-rss2-3.xml"))), "third");
    // Only the nine owner, group and other bits are compared, because QFile::permissions also
    // reports the user bits.
    const QFile::Permissions ownerGroupOther =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
        QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
        QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(dir.filePath(QStringLiteral("news-rss2-3.xml"))) & ownerGroupOther,
              defaultNewFilePermissions);
    // Only the three files and the original: no temporary file is left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);

    // When the original's directory does not exist, writeConvertedFeed throws std::runtime_error.
    EXPECT_THROW(writeConvertedFeed(dir.filePath(QStringLiteral("missing/news.xml")), "x"),
                 std::runtime_error);
}
