#pragma once
// Selector capture settings as the values of a feed's section in the
// settings file. The file itself is the window's to read and write; this
// says which key holds what, and how each value reads back. Selectors hold
// "=", "[" and quotes, which the settings file keeps as written.

#include "capture/SelectorCapture.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace SelectorKeys {

// 1 when the feed is captured with its selectors (its capture mode is
// "Selectors"), 0 or missing otherwise.
inline const QString SelectorCapture = QStringLiteral("SelectorCapture");
inline const QString ItemSelector = QStringLiteral("ItemSelector");
inline const QString HeadlineSelector = QStringLiteral("HeadlineSelector");
inline const QString LinkSelector = QStringLiteral("LinkSelector");
inline const QString SummarySelector = QStringLiteral("SummarySelector");
inline const QString DateSelector = QStringLiteral("DateSelector");
inline const QString ImageSelector = QStringLiteral("ImageSelector");
inline const QString NextPageSelector = QStringLiteral("NextPageSelector");
inline const QString KeepMarkup = QStringLiteral("KeepMarkup");
inline const QString ImageAsEnclosure = QStringLiteral("ImageAsEnclosure");
inline const QString DateFormat = QStringLiteral("DateFormat");
inline const QString DateZone = QStringLiteral("DateZone");
inline const QString FollowPages = QStringLiteral("FollowPages");

} // namespace SelectorKeys

// A feed's selector settings and whether they are its capture mode.
struct TStoredSelectors {
    bool Enabled = false;
    TSelectorSettings Settings;
};

// Every key above with its value, in the order they are written.
QList<QPair<QString, QString>> selectorSettingsValues(const TStoredSelectors& stored);

// The settings from `read`, which gives a key's value or an empty text when
// the key is missing. A missing or unreadable flag or page count takes its
// default; a page count is clamped to 1..maxPages.
TStoredSelectors selectorSettingsFrom(const std::function<QString(const QString& key)>& read);
