#pragma once
// Every message text and dialog text of the publisher, once. The message that
// asks for missing FTP details is composed by ftpDetailsMessage
// (publish/PublishTarget.h).

#include <QString>

namespace PublishMessages {

inline QString missingFileName() {
    return QStringLiteral("Please enter a file name in the \"Name of RSS File\" field.");
}
inline QString missingLocalDirectory() {
    return QStringLiteral("Please select a Local Directory.");
}
inline QString published() {
    return QStringLiteral("Your Feed has been published.");
}
inline QString publishedTo(const QString& place) {
    return QStringLiteral("Your Feed has been published to %1.").arg(place);
}
inline QString fileNameWithFolder() {
    return QStringLiteral("The \"Name of RSS File\" must be a file name alone, without \"/\" "
                          "or \"..\": the file is published in the chosen place.");
}
// Two blanks after the first full stop.
inline QString unableToPublish() {
    return QStringLiteral("Unable to publish Feed.  Check FTP settings.");
}

// The settings keep the password in the secret store, and it did not answer.
inline QString passwordStoreNotAnswering() {
    return QStringLiteral("The password is kept in the desktop's secret store, which did not "
                          "answer (a run without DBUS_SESSION_BUS_ADDRESS, as from cron, cannot "
                          "reach it).");
}

// Nothing was stored: the target holds this feed already (apart from the
// channel's dates).
inline QString unchanged(const QString& destination) {
    return QStringLiteral(
               "The feed is unchanged since it was last published to %1: nothing was stored.")
        .arg(destination);
}

// The feed is unchanged, but media files it names were missing on the target
// and have been stored there.
inline QString unchangedMediaStored(const QString& destination) {
    return QStringLiteral(
               "The feed is unchanged since it was last published to %1: it was not stored again.")
        .arg(destination);
}

// The media files that go with the feed: how many were stored, how many the
// target held already; and the one that failed, which stops the publication
// before the feed is stored.
inline QString mediaCounts(int uploaded, int present) {
    return QStringLiteral("Media files uploaded: %1, already there: %2.")
        .arg(uploaded)
        .arg(present);
}
inline QString mediaNotUploaded(const QString& fileName, const QString& cause) {
    return QStringLiteral("Media file %1 not uploaded: %2").arg(fileName, cause);
}

// Warnings after a publication that stored the feed.
inline QString notFetched(const QString& address, const QString& detail) {
    return QStringLiteral("Warning: the feed could not be read back from %1: %2.")
        .arg(address, detail);
}
inline QString fetchedOther(const QString& address, qsizetype bytes, const QString& start) {
    return QStringLiteral("Warning: %1 does not serve the feed just published (a cache or another "
                          "folder?): it gave %2 bytes beginning \"%3\".")
        .arg(address)
        .arg(bytes)
        .arg(start);
}
inline QString hubNotTold(const QString& hub, const QString& detail) {
    return QStringLiteral("Warning: the hub %1 was not told of the new feed: %2.").arg(hub, detail);
}
inline QString hubWithoutAddress() {
    return QStringLiteral(
        "Warning: the hub was not told of the new feed: the feed has no address.");
}

// Publish was refused because the feed check found errors (the findings
// themselves are listed or logged by the check).
inline QString checkRefused() {
    return QStringLiteral("The feed check found errors: the feed was not published.");
}

// The folder dialog of the local directory.
inline QString selectLocalTitle() {
    return QStringLiteral("Select directory to save file to.");
}
inline QString selectLocalStatus() {
    return QStringLiteral("Once directory is selected, click OK.");
}

// The prompt that adds an FTP location.
inline QString addLocationCaption() {
    return QStringLiteral("FTP Location");
}
inline QString addLocationQuestion() {
    return QStringLiteral("Enter name of FTP server and upload directory.");
}
inline QString addLocationExample() {
    return QStringLiteral("ftp.example.com/upload directory");
}

// A web address entered as a location: a WebDAV folder, or a mistake.
inline QString webDavQuestion(const QString& location) {
    return QStringLiteral("A web address is a location only as a WebDAV folder.\n"
                          "Publish to it with WebDAV, as %1?")
        .arg(location);
}

// The question about an SFTP server whose host key is not in known_hosts.
inline QString trustServerTitle() {
    return QStringLiteral("Quillo");
}
inline QString trustServer(const QString& server, const QString& keyType,
                           const QString& fingerprint) {
    return QStringLiteral("The host key of %1 is not known.\n%2 key fingerprint: %3\n"
                          "Trust this server?")
        .arg(server, keyType, fingerprint);
}

} // namespace PublishMessages
