/*
 * Builds the paths a publication is written to, keeps the list of FTP locations in a file,
 * composes the message that asks for missing FTP details, and turns a web address into a WebDAV
 * location. Paths are plain string joins with a single "/". The site list is read from and written
 * to disk whole on each call. appendFtpSite changes the caller's list only after the write has
 * succeeded.
 */
#include "publish/PublishTarget.h"

#include "feed/FeedMessages.h"

#include "feed/FeedFiles.h"

#include <QFile>
#include <QRegularExpression>

#include <utility>

QString ftpRemotePath(const QString& ftpLocation, const QString& fileName) {
    // "server/dir" with "news.xml" gives "server/dir/news.xml", and "server/dir/" gives the same;
    // the file name is joined unchecked.
    return ftpLocation.endsWith('/') ? ftpLocation + fileName : ftpLocation + '/' + fileName;
}

QString localPublicationPath(const QString& directory, const QString& fileName) {
    return directory.endsWith('/') ? directory + fileName : directory + '/' + fileName;
}

QString ftpSitesPath(const QString& programDir) {
    // Joined without a separator, so programDir must end in one.
    return programDir + "ftpsites.txt";
}

QStringList readFtpSites(const QString& programDir) {
    QFile file(ftpSitesPath(programDir));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // CR LF is tried before a lone CR, so a Windows line break counts as one break, not two.
    static const QRegularExpression lineBreak("\r\n|\r|\n");
    // An empty file splits into one empty string, which the next step removes to give an empty
    // list; a file ending in two breaks keeps one empty line.
    QStringList lines = text.split(lineBreak);
    // The break that ends the last line does not start another one.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

void writeFtpSites(const QString& programDir, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    const QString path = ftpSitesPath(programDir);
    writeFileAtomically(path, bytes, FeedMessages::cannotCreateFile(path));
}

void appendFtpSite(const QString& programDir, QStringList& sites, const QString& site) {
    // The longer list is built on a copy: if the write throws, the caller's sites are untouched.
    QStringList longer = sites;
    longer.append(site);
    writeFtpSites(programDir, longer);
    sites = longer;
}

QString ftpDetailsMessage(FtpSiteChoice choice, bool userIdEmpty, bool passwordEmpty) {
    QString text;
    if (choice == FtpSiteChoice::NoneKnown)
        text = "Please add an FTP Site.";
    else if (choice == FtpSiteChoice::NoneChosen)
        text = "Please select an FTP Site.";
    // With a location chosen the fields to fill in come first, without a "Then:".
    if (choice != FtpSiteChoice::Chosen && (userIdEmpty || passwordEmpty))
        text += "\nThen:\n";
    if (userIdEmpty)
        text += "Enter your FTP User ID in the User ID field";
    if (userIdEmpty && passwordEmpty)
        text += " and ";
    if (passwordEmpty)
        text += "Enter your FTP Password in the Password field";
    return text + "\nThen:\nPress the Publish Button.";
}

QString webDavLocationOf(const QString& address) {
    const QString text = address.trimmed();
    for (const auto& [web, dav] : {std::pair{QLatin1String("https://"), QLatin1String("davs://")},
                                   std::pair{QLatin1String("http://"), QLatin1String("dav://")}})
        if (text.startsWith(web, Qt::CaseInsensitive) && text.size() > web.size())
            return dav + text.mid(web.size());
    return {};
}
