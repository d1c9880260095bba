// Where publishing passwords are kept: the rules over a store of the test's
// own, the desktop's store when no session bus answers, and the window that
// keeps its password in the settings file then. The real secret service is
// in SecretService_test.cpp.
#include "form/EditingForm.h"
#include "publish/PasswordStore.h"
#include "support/FtpTestServer.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <map>

namespace {

// A secret store in memory that answers or not, as the test says.
class MemoryStore : public TSecretStore {
public:
    bool answers = true;
    std::map<QString, QString> entries;
    int questions = 0;

    TLookup read(const QString& key) override {
        ++questions;
        if (!answers)
            return {};
        const auto at = entries.find(key);
        return {true, at == entries.end() ? std::nullopt : std::optional<QString>(at->second)};
    }
    bool write(const QString& key, const QString& password) override {
        ++questions;
        if (answers)
            entries[key] = password;
        return answers;
    }
    bool remove(const QString& key) override {
        ++questions;
        if (answers)
            entries.erase(key);
        return answers;
    }
};

const QString Location = QStringLiteral("sftp://files.example.com/feeds");
const QString User = QStringLiteral("me");
const QString Key = QStringLiteral("me@sftp://files.example.com/feeds");

} // namespace

TEST(PasswordStoreTest, TheKeyIsTheUserAndTheLocationWithNoTwoLoginsSharingOne) {
    EXPECT_EQ(secretStoreKey(Location, User), Key);
    EXPECT_EQ(secretStoreKey(QStringLiteral("ftp.example.com"), QStringLiteral("ann.lee_2~x")),
              "ann.lee_2~x@ftp.example.com");
    // An "@" in the user name would make "a@b" at "c" and "a" at "b@c" one key.
    EXPECT_EQ(secretStoreKey(QStringLiteral("c"), QStringLiteral("a@b")), "a%40b@c");
    EXPECT_NE(secretStoreKey(QStringLiteral("c"), QStringLiteral("a@b")),
              secretStoreKey(QStringLiteral("b@c"), QStringLiteral("a")));
    EXPECT_EQ(secretStoreKey(QStringLiteral("host/dir"), QStringLiteral("jürgen %")),
              "j%C3%BCrgen%20%25@host/dir");
}

TEST(PasswordStoreTest, ReadingASettingTakesThePasswordFromWhereItIsAndMovesAPlainOneIntoTheStore) {
    struct Case {
        const char* what;
        QString setting;
        bool storeAnswers;
        std::optional<QString> inStoreBefore;
        QString password;
        std::optional<QString> newSetting;
        std::optional<QString> inStoreAfter;
    };
    const QString marker = StoredPasswordMarker;
    const Case cases[] = {
        {"a plain password moves into a store that answers", "pw=1 \"x\"", true, std::nullopt,
         "pw=1 \"x\"", marker, "pw=1 \"x\""},
        {"a plain password replaces an older one in the store", "new", true, "old", "new", marker,
         "new"},
        {"a plain password stays where no store answers", "pw", false, std::nullopt, "pw",
         std::nullopt, std::nullopt},
        {"the marker reads the password from the store", marker, true, "pw", "pw", std::nullopt,
         "pw"},
        {"the marker with nothing stored is no password", marker, true, std::nullopt, "",
         std::nullopt, std::nullopt},
        {"the marker with no store answering is no password", marker, false, "pw", "", std::nullopt,
         "pw"},
        {"no password asks nothing and stays empty", "", true, std::nullopt, "", std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStore store;
        store.answers = c.storeAnswers;
        if (c.inStoreBefore)
            store.entries[Key] = *c.inStoreBefore;
        const TPasswordRead read = readPassword(store, c.setting, Location, User);
        EXPECT_EQ(read.password, c.password);
        EXPECT_EQ(read.newSetting, c.newSetting);
        const auto kept = store.entries.find(Key);
        EXPECT_EQ(kept == store.entries.end() ? std::nullopt : std::optional<QString>(kept->second),
                  c.inStoreAfter);
        if (c.setting.isEmpty()) {
            EXPECT_EQ(store.questions, 0);
        }
    }
}

TEST(PasswordStoreTest, SavingKeepsOnlyTheMarkerWhenTheStoreTookThePassword) {
    const QString marker = StoredPasswordMarker;
    MemoryStore store;
    EXPECT_EQ(passwordSetting(store, QStringLiteral("pw ü"), QString(), Location, User), marker);
    EXPECT_EQ(store.entries, (std::map<QString, QString>{{Key, QStringLiteral("pw ü")}}));

    // Another user at the same location is another login.
    EXPECT_EQ(
        passwordSetting(store, QStringLiteral("other"), marker, Location, QStringLiteral("you")),
        marker);
    EXPECT_EQ(store.entries.at(Key), "pw ü");

    store.answers = false;
    EXPECT_EQ(passwordSetting(store, QStringLiteral("pw"), marker, Location, User), "pw");

    // An empty field is no password, but for the marker while the store does
    // not answer: the field is empty because the password could not be read.
    struct Case {
        QString setting;
        bool storeAnswers;
        QString kept;
    };
    for (const Case& c : {Case{marker, false, marker}, Case{marker, true, ""},
                          Case{"old", false, ""}, Case{"", true, ""}}) {
        SCOPED_TRACE(c.setting.toStdString() + (c.storeAnswers ? ", answering" : ", silent"));
        store.answers = c.storeAnswers;
        EXPECT_EQ(passwordSetting(store, QString(), c.setting, Location, User), c.kept);
    }

    // A password cleared from the field leaves the store as well, once the
    // store answers; while it does not, the entry and its marker stay.
    store.answers = true;
    store.entries = {{Key, QStringLiteral("pw")}};
    store.answers = false;
    EXPECT_EQ(passwordSetting(store, QString(), marker, Location, User), marker);
    EXPECT_EQ(store.entries.count(Key), 1u);
    store.answers = true;
    EXPECT_EQ(passwordSetting(store, QString(), marker, Location, User), "");
    EXPECT_EQ(store.entries.count(Key), 0u);
}

// A cron run has no session bus; an address that leads nowhere is a bus that
// went away. Either is no store, found out at once rather than after the timeout.
TEST(PasswordStoreTest, TheDesktopStoreWithoutASessionBusIsNoStore) {
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QByteArray deadAddress = "unix:path=" + QFile::encodeName(scratch.filePath("no-bus"));
    for (const QByteArray& address : {QByteArray(), deadAddress}) {
        SCOPED_TRACE(address.isEmpty() ? "no address" : address.constData());
        if (address.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        TKeychainStore store(UnattendedSecretStoreTimeout);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(store.write(Key, QStringLiteral("pw")));
        EXPECT_FALSE(store.read(Key).answered);
        EXPECT_EQ(passwordSetting(store, QStringLiteral("pw"), QString(), Location, User), "pw");
        EXPECT_EQ(readPassword(store, QStringLiteral("pw"), Location, User).newSetting,
                  std::nullopt);
        EXPECT_EQ(passwordSetting(store, QString(), StoredPasswordMarker, Location, User),
                  StoredPasswordMarker);
        EXPECT_LT(clock.elapsed(), UnattendedSecretStoreTimeout.count());
    }
    if (saved.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

// The window with no session bus, as on a machine without a secret store:
// the password is written into the settings file, which only its owner may
// read, and the next start reads it from there.
class PasswordStoreWithoutStoreTest : public EditingFormFixture {
protected:
    testsupport::FtpTestServer server;

    void SetUp() override {
        EditingFormFixture::SetUp();
        server.password = "Pw-7f3k9 ü";
        ASSERT_TRUE(server.start());
        std::filesystem::create_directories(server.root() / "feeds");
    }
};

TEST_F(PasswordStoreWithoutStoreTest, ThePasswordIsKeptInTheOwnersSettingsFile) {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    const QString password = QString::fromStdString(server.password);
    const QString feedFile = homePath(QStringLiteral("news.xml"));
    settings().writeString(QStringLiteral("Publish"), QStringLiteral("Location"),
                           QStringLiteral("FTPRadio"));
    startOn(QStringLiteral("news.xml"), feed("Feed", "<item><title>one</title></item>"));
    showPage(form->PublishPage);
    form->FTPComboBox->setEditText(QString::fromStdString(server.host()) + "/feeds");
    form->UserIDField->setText(QString::fromStdString(server.user));
    form->PasswordField->setText(password);
    form->FileNameField->setText(QStringLiteral("news.xml"));
    click(form->PublishBtn);
    ASSERT_TRUE(form->LastPublishOutcome.has_value());
    EXPECT_EQ(form->LastPublishOutcome->Result, TPublishResult::Published);
    EXPECT_TRUE(std::filesystem::exists(server.root() / "feeds/news.xml"));

    EXPECT_EQ(settings().readString(feedFile, QStringLiteral("Password"), {}), password);
    EXPECT_EQ(QFile::permissions(settings().path()),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    form.reset();
    start();
    EXPECT_EQ(form->PasswordField->text(), password);
}

// A cron run without the bus, on settings that keep the password in the
// store: the run cannot publish, says why, and leaves the marker for the runs
// that reach the store.
TEST_F(PasswordStoreWithoutStoreTest, AMarkerWithNoStoreStaysAndTheRunSaysWhereThePasswordIs) {
    const QString feedFile = homePath(QStringLiteral("news.xml"));
    TIniFile ini = settings();
    ini.writeString(QStringLiteral("Publish"), QStringLiteral("Location"),
                    QStringLiteral("FTPRadio"));
    ini.writeString(QStringLiteral("Publish"), QStringLiteral("FTPPath"),
                    QString::fromStdString(server.host()) + "/feeds");
    ini.writeString(feedFile, QStringLiteral("UserID"), QString::fromStdString(server.user));
    ini.writeString(feedFile, QStringLiteral("Password"), StoredPasswordMarker);
    ini.writeString(feedFile, QStringLiteral("FileName"), QStringLiteral("news.xml"));
    startOn(QStringLiteral("news.xml"), feed("Feed", "<item><title>one</title></item>"));
    EXPECT_EQ(form->PasswordField->text(), "");

    form->UnattendedRun = true;
    form->PublishBtnClick();
    ASSERT_TRUE(form->LastPublishOutcome.has_value());
    EXPECT_EQ(form->LastPublishOutcome->Result, TPublishResult::Incomplete);
    EXPECT_TRUE(form->LastPublishOutcome->Lines.contains(
        "The password is kept in the desktop's secret store, which did not answer (a run without "
        "DBUS_SESSION_BUS_ADDRESS, as from cron, cannot reach it)."))
        << form->LastPublishOutcome->Lines.join(u'|').toStdString();
    EXPECT_FALSE(std::filesystem::exists(server.root() / "feeds/news.xml"));
    EXPECT_EQ(settings().readString(feedFile, QStringLiteral("Password"), {}),
              StoredPasswordMarker);
}
