/*
 * Converts a feed's selector settings to and from key/value texts under the SelectorKeys names.
 * selectorSettingsValues writes flags as "1" or "0", selectors and date rules as their text, and
 * the page count as a decimal number. selectorSettingsFrom reads the same keys back through the
 * given function, falling back to defaults where a flag or the count does not read as a number.
 */
#include "capture/SelectorSettings.h"

#include <algorithm>

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QString flag(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Any integer reads as a flag and nonzero means on, so " 2 " is true; text that is not an integer,
// including the empty text of a missing key, gives def.
bool flagOr(const QString& text, bool def) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value != 0 : def;
}

} // namespace

QList<QPair<QString, QString>> selectorSettingsValues(const TStoredSelectors& stored) {
    const TSelectorSettings& s = stored.Settings;
    using namespace SelectorKeys;
    return {{SelectorCapture, flag(stored.Enabled)},
            {ItemSelector, q(s.Item)},
            {HeadlineSelector, q(s.Headline)},
            {LinkSelector, q(s.Link)},
            {SummarySelector, q(s.Summary)},
            {DateSelector, q(s.Date)},
            {ImageSelector, q(s.Image)},
            {NextPageSelector, q(s.NextPage)},
            {KeepMarkup, flag(s.KeepMarkup)},
            {ImageAsEnclosure, flag(s.ImageAsEnclosure)},
            {DateFormat, q(s.DateRules.Format)},
            {DateZone, q(s.DateRules.Zone)},
            {FollowPages, QString::number(s.Pages)}};
}

TStoredSelectors selectorSettingsFrom(const std::function<QString(const QString& key)>& read) {
    using namespace SelectorKeys;
    const auto text = [&](const QString& key) { return read(key).toStdString(); };
    TStoredSelectors out;
    TSelectorSettings& s = out.Settings;
    out.Enabled = flagOr(read(SelectorCapture), false);
    s.Item = text(ItemSelector);
    s.Headline = text(HeadlineSelector);
    s.Link = text(LinkSelector);
    s.Summary = text(SummarySelector);
    s.Date = text(DateSelector);
    s.Image = text(ImageSelector);
    s.NextPage = text(NextPageSelector);
    s.KeepMarkup = flagOr(read(KeepMarkup), false);
    // When ImageAsEnclosure is missing it defaults to on, while KeepMarkup and the capture flag
    // default to off.
    s.ImageAsEnclosure = flagOr(read(ImageAsEnclosure), true);
    s.DateRules.Format = text(DateFormat);
    s.DateRules.Zone = text(DateZone);
    bool ok = false;
    const int pages = read(FollowPages).trimmed().toInt(&ok);
    // A missing or unreadable count gives defaultPages; a readable one is held to 1..maxPages, so
    // "0" reads as 1.
    s.Pages = ok ? std::clamp(pages, 1, maxPages) : defaultPages;
    return out;
}
