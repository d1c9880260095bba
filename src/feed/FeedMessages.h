/*
 * Builds every text the feed layer shows or throws as a QString, from inline functions in one
 * namespace, so callers pass in only the variable parts (paths, names, kinds, counts) and get back
 * the finished sentence. The note functions yield short fragments that feedConverted gathers into
 * a bulleted list. noteCounted adds a count and a singular or plural unit to any one of them.
 */
#pragma once
// Every message text the feed layer throws or shows, once.

#include <QString>
#include <QStringList>

namespace FeedMessages {

inline QString cannotOpenFile(const QString& path) {
    return QStringLiteral("Cannot open file %1").arg(path);
}
inline QString cannotCreateFile(const QString& path) {
    return QStringLiteral("Cannot create file %1").arg(path);
}

// The feed check in the window.
inline QString checkTitle() {
    return QStringLiteral("Check Publication");
}
inline QString noProblemsFound() {
    return QStringLiteral("No problems found.");
}
inline QString publishAnyway() {
    return QStringLiteral("Publish anyway?");
}

// A feed of another kind offered for conversion to RSS 2.0.
inline QString convertTitle() {
    return QStringLiteral("Convert Publication");
}
inline QString offerConversion(const QString& shownName, const QString& kind,
                               const QString& newFileName) {
    // The three-argument arg fills %1, %2 and %3 in a single pass, so a shown name that itself
    // contains "%2" is not substituted a second time.
    return QStringLiteral("%1 is a feed in %2 form, not RSS 2.0. Convert it into a new RSS 2.0 "
                          "file, %3, and open that? The original is left as it is.")
        .arg(shownName, kind, newFileName);
}
inline QString feedConverted(const QString& path, const QStringList& notes) {
    const QString done =
        QStringLiteral("The feed was converted to RSS 2.0 and saved as %1.").arg(path);
    // An empty list ends the sentence with the all-clear. Otherwise each note becomes its own line
    // starting "- ": {"source feed", "contributor"} gives "...saved as a.xml.\nNot carried
    // over:\n- source feed\n- contributor".
    if (notes.isEmpty())
        return done + QStringLiteral(" Everything was carried over.");
    return done + QStringLiteral("\nNot carried over:\n- ") + notes.join(QStringLiteral("\n- "));
}

// What a feed converted to RSS 2.0 lacks, one line each.
inline QString noteOfTheFeed(const QString& name) {
    // These fragments carry no capital letter and no closing period, because feedConverted lists
    // them after "- ".
    return QStringLiteral("%1 of the feed").arg(name);
}
inline QString noteOfTheChannel(const QString& name) {
    return QStringLiteral("%1 of the channel").arg(name);
}
inline QString noteSelfLink() {
    return QStringLiteral("the feed's own address (link rel=\"self\"): it names the Atom feed");
}
inline QString noteFeedLink(const QString& rel) {
    return QStringLiteral("link rel=\"%1\" of the feed").arg(rel);
}
inline QString noteFeedId() {
    return QStringLiteral("the feed's id");
}
inline QString noteTitleAsDescription() {
    return QStringLiteral("the feed has no subtitle: its title is the description");
}
inline QString noteNoWebPage() {
    return QStringLiteral("the feed names no web page (link rel=\"alternate\"): the channel has "
                          "no link");
}
inline QString noteIcon() {
    return QStringLiteral("the feed's icon (its logo is the image)");
}
inline QString noteRelativeAddresses() {
    return QStringLiteral("relative addresses with no base to resolve them against are written "
                          "as they stand");
}
inline QString noteUnreadableDates() {
    return QStringLiteral("dates that could not be read");
}
inline QString noteContentElsewhere() {
    return QStringLiteral("content held at another address (content src)");
}
inline QString noteXhtml() {
    return QStringLiteral("XHTML written as HTML");
}
inline QString noteContentType(const QString& type) {
    return QStringLiteral("content of type %1").arg(type);
}
inline QString noteHtmlTitles() {
    return QStringLiteral("HTML titles reduced to plain text");
}
inline QString noteFurtherEnclosures() {
    return QStringLiteral("further enclosures (RSS 2.0 has one per item)");
}
inline QString noteEntryLink(const QString& rel) {
    return QStringLiteral("link rel=\"%1\"").arg(rel);
}
inline QString noteContributor() {
    return QStringLiteral("contributor");
}
inline QString noteEntryRights() {
    return QStringLiteral("rights of single entries");
}
inline QString noteSourceFeed() {
    return QStringLiteral("source feed");
}
inline QString noteMore() {
    return QStringLiteral("further elements");
}
// A note on entries of an Atom feed, or items of an RSS 1.0 one, with their number.
inline QString noteCounted(const QString& note, int count, bool atom) {
    // The unit depends on both the feed kind and the count. noteCounted("contributor", 1, true)
    // gives "contributor (1 entry)", and ("source feed", 3, false) gives "source feed (3 items)".
    // A count of 0 takes the plural.
    const QString unit = atom ? (count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))
                              : (count == 1 ? QStringLiteral("item") : QStringLiteral("items"));
    return QStringLiteral("%1 (%2 %3)").arg(note).arg(count).arg(unit);
}

} // namespace FeedMessages
