/*
 * Gathers the application shell's message texts as inline functions that build and return a
 * QString, so each wording lives in one place. Functions without parameters return a fixed
 * literal. Those with parameters put their values into %1 and %2 placeholders through
 * QString::arg. Nothing is shared between the functions and they can be called in any order.
 */
#pragma once
// Every message text the application shell shows or throws, once.

#include <QString>

namespace AppMessages {

// The version is the project's, from CMake's project().
inline QString versionLine() {
    // QUILLO_VERSION must expand to a string literal, because it is joined to the adjacent literal
    // at compile time; a number or an undefined macro stops the build.
    return QStringLiteral("Quillo Version " QUILLO_VERSION);
}
// The command line, for --help and for the refusals before any window exists.
inline QString usage() {
    // The adjacent literals join into one text, and its last line ends with a newline, so it can
    // be printed as it is.
    return QStringLiteral(
        "Usage: quillo [FEED]\n"
        "Edit and publish RSS 2.0 feeds.\n"
        "\n"
        "  quillo                 open the window on the feed opened last\n"
        "  quillo NAME.xml        refresh the feed unattended: capture the page stored for\n"
        "                         it, replace its topics, publish it and end; a name without\n"
        "                         a leading / is taken in the program directory\n"
        "  quillo http://HOST/NAME.xml\n"
        "                         download the feed into the program directory first\n"
        "  --help                 print this and end\n"
        "  --version              print the version and end\n"
        "\n"
        "An unattended run ends with status 0 when it published the feed and 2 when it\n"
        "did not, the reason on standard error. Without a display it runs offscreen.\n");
}
inline QString unknownOption(const QString& option) {
    return QStringLiteral("unknown option %1 (see quillo --help)").arg(option);
}
inline QString noDisplay() {
    return QStringLiteral("there is no display to open the window on; to refresh a feed "
                          "without one, name it: quillo news.xml");
}
inline QString noFeedWithoutDisplay(const QString& argument) {
    // The argument replaces %1 at the very start, so an argument "news" gives "news names no feed
    // file (its name must contain .xml), ...".
    return QStringLiteral("%1 names no feed file (its name must contain .xml), and there is no "
                          "display to open the window on (see quillo --help)")
        .arg(argument);
}

inline QString saveTopicQuestion() {
    return QStringLiteral("Save the topic?");
}
inline QString noBrowserForHelp(const QString& manualPath) {
    return QStringLiteral("No program to show the manual could be started. The manual is %1")
        .arg(manualPath);
}
inline QString editModePage() {
    return QStringLiteral("You are currently in Edit mode, please Save or Cancel your current "
                          "changes before going to another page.");
}
inline QString notProperlyFormatted() {
    return QStringLiteral("Selected Publication file is not properly formatted.");
}
inline QString damagedFeedKept(const QString& error, const QString& copyPath) {
    // The multi-argument arg fills %1 and %2 in a single pass, so a "%2" that happens to appear
    // inside the error text is not replaced by the copy path.
    return QStringLiteral("The feed file could not be read completely (%1). A copy of it was "
                          "kept as %2.")
        .arg(error, copyPath);
}
inline QString damagedFeedNotKept(const QString& error, const QString& reason) {
    return QStringLiteral("The feed file could not be read completely (%1). No copy of it could "
                          "be kept (%2).")
        .arg(error, reason);
}
inline QString unableToWrite(const QString& settingsPath) {
    // The settings path is inserted exactly as given, with no quoting, after "Unable to write to
    // ".
    return QStringLiteral("Unable to write to %1").arg(settingsPath);
}
inline QString domError(int code) {
    // The code is written as a plain decimal number: domError(3) gives "XML document error 3".
    return QStringLiteral("XML document error %1").arg(code);
}
inline QString unexpectedError() {
    return QStringLiteral("An unexpected error occurred");
}

// What an unattended run reports when it does not publish.
inline QString runFeedMissing(const QString& feedPath) {
    return QStringLiteral("The feed file %1 does not exist.").arg(feedPath);
}
inline QString runDownloadFailed(const QString& address) {
    return QStringLiteral("No feed could be downloaded from %1.").arg(address);
}
inline QString runInProgress(const QString& feedPath, const QString& lockPath) {
    // Like the other two-value messages, this fills both placeholders in one arg call, so neither
    // path is read as a placeholder.
    return QStringLiteral("A run on the feed %1 is in progress (it holds %2).")
        .arg(feedPath, lockPath);
}
inline QString feedChangedDuringRun(const QString& feedPath) {
    return QStringLiteral("The feed file %1 was changed by another program during the run; it "
                          "was left as that program wrote it")
        .arg(feedPath);
}
inline QString runNotPublished(const QString& feedPath) {
    return QStringLiteral("The feed %1 was not published.").arg(feedPath);
}

// A feed file another program changed since it was loaded.
inline QString feedChangedTitle() {
    return QStringLiteral("Feed file changed");
}
inline QString feedChangedQuestion(const QString& feedPath) {
    // The blank line from "\n\n" separates the question from the two lines that say what Yes and
    // No lead to.
    return QStringLiteral("Another program changed the feed file %1 after it was loaded.\n\n"
                          "Yes: reload it, giving up the change made here.\n"
                          "No: overwrite it with the feed shown here.")
        .arg(feedPath);
}
inline QString feedReloaded(const QString& feedPath) {
    return QStringLiteral("The feed file %1 was reloaded; the change made here was not saved")
        .arg(feedPath);
}

inline QString previewNestedTooDeeply() {
    return QStringLiteral("This synopsis nests its markup too deeply to be laid out; it is shown "
                          "as plain text.");
}
inline QString previewCut(qsizetype shownCharacters) {
    // %L1 formats the count with the locale's digit grouping: in an English locale, 12000 is shown
    // as "12,000".
    return QStringLiteral("This synopsis is too long to be shown in full; its first %L1 "
                          "characters are shown.")
        .arg(shownCharacters);
}

} // namespace AppMessages
