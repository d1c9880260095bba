/*
 * Builds the texts a capture shows from how its request ended and its counts, and decides when the
 * progress line is repainted. captureOutcomeMessage tests captureFailed before it looks at the
 * stored topics.
 */
#include "capture/CaptureOutcome.h"

bool captureFailed(const TCaptureResponse& response) {
    return response.Error != 0 || response.StatusCode >= 400;
}

QString captureOutcomeMessage(const QString& address, const TCaptureResponse& response,
                              int storedTopics) {
    if (captureFailed(response)) {
        QString reason =
            response.Error != 0
                ? response.ReasonPhrase
                : QStringLiteral("%1 %2").arg(response.StatusCode).arg(response.ReasonPhrase);
        // Trimming first lets a phrase such as "Not Found. " lose its full stop too.
        reason = reason.trimmed();
        // The message ends with one full stop of its own.
        while (reason.endsWith(u'.'))
            reason.chop(1);
        return QStringLiteral("Capture of %1 failed: %2.").arg(address, reason);
    }
    if (storedTopics == 0)
        return QStringLiteral("No headlines were found on %1.").arg(address);
    return {};
}

QString captureNothingNewMessage(const QString& address, int found) {
    return QStringLiteral("All %1 headlines on %2 are in the feed already.")
        .arg(found)
        .arg(address);
}

QString captureProgressText(const QString& address, int stored, int total) {
    return QStringLiteral("Capturing %1: %2 of %3 headlines stored")
        .arg(address)
        .arg(stored)
        .arg(total);
}

QString captureWaitingText(const QString& address) {
    return QStringLiteral("Capturing %1: waiting for the page (Escape stops)").arg(address);
}

bool captureProgressDue(int shownDone, int done, int total, qint64 msSinceShown) {
    // The first painting, the last, and any painting after the interval are always due; a total of
    // 0 returns here whenever done is not negative, before percent divides by it.
    if (shownDone < 0 || done >= total || msSinceShown >= captureProgressIntervalMs)
        return true;
    const auto percent = [total](int n) { return static_cast<qint64>(n) * 100 / total; };
    // Whole percentages: with total 300, done 3 gives 1 and shownDone 2 gives 0, so the line is
    // due.
    return percent(done) != percent(shownDone);
}
