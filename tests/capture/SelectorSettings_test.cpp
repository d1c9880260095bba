// Selector settings through the real settings file: what the dialog stores
// is what the unattended run reads, character for character.
#include "app/IniFile.h"
#include "capture/SelectorSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString section = QStringLiteral("/home/ann/news.xml");

TStoredSelectors roundTrip(const TStoredSelectors& stored, const QString& path) {
    TIniFile ini(path);
    for (const auto& [key, value] : selectorSettingsValues(stored))
        ini.writeString(section, key, value);
    return selectorSettingsFrom(
        [&](const QString& key) { return ini.readString(section, key, QString()); });
}

} // namespace

TEST(SelectorSettingsTest, SelectorsWithQuotesBracketsAndEqualsSignsReadBackAsWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("quillo.ini"));
    const std::string texts[] = {
        "article.post > h2 a[href^=\"https://\"]",
        "\"quoted whole\"",
        "'single'",
        "  li:nth-child(2n+1)  ",
        "a[title='x = y'][data-k=\"[v]\"]",
        "; not a comment",
        "[section]",
        "#id\\=1",
        "td.titel \u00e4 span",
    };
    for (const std::string& text : texts) {
        TStoredSelectors stored;
        stored.Enabled = true;
        stored.Settings.Item = text;
        stored.Settings.Headline = text;
        stored.Settings.NextPage = text;
        stored.Settings.DateRules = {"%d.%m.%Y %H:%M", "+01:00"};
        stored.Settings.KeepMarkup = true;
        stored.Settings.ImageAsEnclosure = false;
        stored.Settings.Pages = 7;
        const TStoredSelectors back = roundTrip(stored, path);
        EXPECT_EQ(back.Settings, stored.Settings) << text;
        EXPECT_TRUE(back.Enabled);
    }
}

TEST(SelectorSettingsTest, AFeedWithoutKeysGetsTheDefaultsAndPageCountsStayInRange) {
    const auto readWith = [](QString pages) {
        return selectorSettingsFrom([pages](const QString& key) {
            return key == SelectorKeys::FollowPages ? pages : QString();
        });
    };
    const TStoredSelectors none = readWith(QString());
    EXPECT_FALSE(none.Enabled);
    EXPECT_EQ(none.Settings, TSelectorSettings{});
    EXPECT_EQ(readWith(QStringLiteral("0")).Settings.Pages, 1);
    EXPECT_EQ(readWith(QStringLiteral("99")).Settings.Pages, maxPages);
    EXPECT_EQ(readWith(QStringLiteral("three")).Settings.Pages, defaultPages);
}
