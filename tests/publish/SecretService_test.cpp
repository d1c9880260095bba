// Passwords in a real secret service: gnome-keyring on a session bus of the
// test's own. The first test starts this program again inside
// dbus-run-session with the keyring running (with-secret-service.sh), HOME
// and the XDG folders in a scratch folder, and runs the SecretServiceSessionTest
// tests there; outside that session they have no store to talk to.
#include "support/PageServer.h"
#include "form/EditingForm.h"
#include "publish/PasswordStore.h"
#include "support/FtpTestServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStandardPaths>

#include <filesystem>

#ifndef QUILLO_PROGRAM
#error "QUILLO_PROGRAM names the quillo executable"
#endif
#ifndef WITH_SECRET_SERVICE
#error "WITH_SECRET_SERVICE names tests/publish/with-secret-service.sh"
#endif

namespace {

// Set in the environment of the run inside the session.
constexpr char SessionVariable[] = "QUILLO_TEST_SECRET_SERVICE";

// The whole run inside the session: gnome-keyring's start, a few windows,
// a run of the program and an FTP server; well within the test's own limit.
constexpr int SessionRunMs = 100000;

} // namespace

TEST(SecretServiceTest, TheStoreTestsPassInASessionWithGnomeKeyring) {
    for (const char* tool : {"dbus-run-session", "dbus-send", "gnome-keyring-daemon"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The store QtKeychain picks follows the desktop; the session has the secret service only.
    for (const char* name :
         {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
          "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID"})
        environment.remove(QString::fromLatin1(name));
    for (const char* name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = scratch.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QString::fromLatin1(name), dir);
    }
    environment.insert(QString::fromLatin1(SessionVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess session;
    session.setProcessEnvironment(environment);
    session.setProcessChannelMode(QProcess::MergedChannels);
    session.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral(WITH_SECRET_SERVICE),
                   QCoreApplication::applicationFilePath(),
                   QStringLiteral("--gtest_filter=SecretServiceSessionTest*")});
    ASSERT_TRUE(session.waitForStarted());
    const bool ended = session.waitForFinished(SessionRunMs);
    if (!ended) {
        session.kill();
        session.waitForFinished();
    }
    const std::string output = session.readAll().toStdString();
    ASSERT_TRUE(ended) << output;
    EXPECT_EQ(session.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(session.exitCode(), 0) << output;
    // Every test ran there: none skipped, none left out by the filter.
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    int inSession = 0;
    for (int i = 0; i < tests.total_test_suite_count(); ++i)
        if (std::string(tests.GetTestSuite(i)->name()) == "SecretServiceSessionTest")
            inSession = tests.GetTestSuite(i)->total_test_count();
    ASSERT_GT(inSession, 0);
    EXPECT_NE(output.find("[  PASSED  ] " + std::to_string(inSession) + " tests"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

class SecretServiceSessionTest : public EditingFormFixture {
protected:
    testsupport::FtpTestServer server;
    TKeychainStore store{WindowSecretStoreTimeout};

    void SetUp() override {
        if (!qEnvironmentVariableIsSet(SessionVariable))
            GTEST_SKIP() << "runs inside the session SecretServiceTest."
                            "TheStoreTestsPassInASessionWithGnomeKeyring starts";
        EditingFormFixture::SetUp();
    }

    void startFtpServer() {
        server.password = "Pw-7f3k9 ü";
        ASSERT_TRUE(server.start());
        std::filesystem::create_directories(server.root() / "feeds");
    }
    QString location() const { return QString::fromStdString(server.host()) + "/feeds"; }
    QString password() const { return QString::fromStdString(server.password); }
    QString key() const { return secretStoreKey(location(), QString::fromStdString(server.user)); }
    QString feedFile() const { return homePath(QStringLiteral("news.xml")); }

    // The settings of an FTP publication of news.xml to the server.
    void writeFtpSettings(const QString& passwordSetting) {
        TIniFile ini = settings();
        ini.writeString(QStringLiteral("Publish"), QStringLiteral("Location"),
                        QStringLiteral("FTPRadio"));
        ini.writeString(QStringLiteral("Publish"), QStringLiteral("FTPPath"), location());
        ini.writeString(feedFile(), QStringLiteral("UserID"), QString::fromStdString(server.user));
        ini.writeString(feedFile(), QStringLiteral("Password"), passwordSetting);
        ini.writeString(feedFile(), QStringLiteral("FileName"), QStringLiteral("news.xml"));
    }

    void startWindow() {
        startOn(QStringLiteral("news.xml"), feed("Feed", "<item><title>one</title></item>"));
        showPage(form->PublishPage);
    }

    // Publishes to the server, which is made to forget the last publication first.
    void publish() {
        std::filesystem::remove(server.root() / "feeds/news.xml");
        settings().writeString(QStringLiteral("Published"),
                               QUrl::toPercentEncoding(location() + "/news.xml"), QString());
        click(form->PublishBtn);
        ASSERT_TRUE(form->LastPublishOutcome.has_value());
        EXPECT_EQ(form->LastPublishOutcome->Result, TPublishResult::Published)
            << form->LastPublishOutcome->Lines.join(u'\n').toStdString();
        EXPECT_TRUE(std::filesystem::exists(server.root() / "feeds/news.xml"));
    }

    // The settings file keeps the marker, and no byte of the password.
    void expectOnlyTheMarker(const QString& passwordNotThere) {
        EXPECT_EQ(settings().readString(feedFile(), QStringLiteral("Password"), {}),
                  StoredPasswordMarker);
        EXPECT_FALSE(readFile(settings().path()).contains(passwordNotThere.toUtf8()))
            << readFile(settings().path()).toStdString();
    }
};

TEST_F(SecretServiceSessionTest, APasswordIsStoredAndReadBackUnderItsOwnKey) {
    const QString here = secretStoreKey(QStringLiteral("host/feeds"), QStringLiteral("me"));
    EXPECT_FALSE(store.read(here).password.has_value());
    EXPECT_TRUE(store.read(here).answered);
    ASSERT_TRUE(store.write(here, QStringLiteral("first ü")));
    EXPECT_EQ(store.read(here).password, "first ü");
    ASSERT_TRUE(store.write(here, QStringLiteral("second")));
    EXPECT_EQ(store.read(here).password, "second");
    // Another user, or another location, is another login.
    EXPECT_EQ(
        store.read(secretStoreKey(QStringLiteral("host/feeds"), QStringLiteral("you"))).password,
        std::nullopt);
    EXPECT_EQ(
        store.read(secretStoreKey(QStringLiteral("host/other"), QStringLiteral("me"))).password,
        std::nullopt);
    // Removed, the password is gone; removing what is not there is no error.
    EXPECT_TRUE(store.remove(here));
    EXPECT_EQ(store.read(here).password, std::nullopt);
    EXPECT_TRUE(store.remove(here));
}

TEST_F(SecretServiceSessionTest, TheWindowMovesAPlainPasswordIntoTheStoreAndPublishesWithIt) {
    startFtpServer();
    writeFtpSettings(password());
    startWindow();
    EXPECT_EQ(form->PasswordField->text(), password());
    expectOnlyTheMarker(password());
    EXPECT_EQ(store.read(key()).password, password());
    publish();
    expectOnlyTheMarker(password());

    // The next start reads it from the store.
    form.reset();
    startWindow();
    EXPECT_EQ(form->PasswordField->text(), password());
    publish();
    expectOnlyTheMarker(password());
}

TEST_F(SecretServiceSessionTest, APasswordTypedInTheWindowGoesIntoTheStoreWhenPublishing) {
    startFtpServer();
    ASSERT_TRUE(store.write(key(), QStringLiteral("an old password")));
    writeFtpSettings(StoredPasswordMarker);
    startWindow();
    EXPECT_EQ(form->PasswordField->text(), "an old password");
    form->PasswordField->setText(password());
    publish();
    expectOnlyTheMarker(password());
    EXPECT_EQ(store.read(key()).password, password());
}

// A run from cron that is given the session's bus reads the password from the
// store as the window does.
TEST_F(SecretServiceSessionTest, AnUnattendedRunOnTheSessionBusPublishesWithThePasswordFromTheStore) {
    startFtpServer();
    PageServer pages;
    pages.serve("/page.html", {"<html><body><p><a href=\"http://news.test/one.html\">First "
                               "story</a></p></body></html>"});
    writeFile(feedFile(), feed("News", "<item><title>Old story</title>"
                                       "<link>http://news.test/old.html</link></item>"));
    writeFtpSettings(StoredPasswordMarker);
    settings().writeString(feedFile(), QStringLiteral("Capture"),
                           pages.url(QStringLiteral("/page.html")));
    ASSERT_TRUE(store.write(key(), password()));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QUILLO_HOME"), homePath());
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral(QUILLO_PROGRAM), {QStringLiteral("news.xml")});
    ASSERT_TRUE(run.waitForStarted());
    // The page server answers from this process's event loop while the run waits.
    const bool ended =
        QTest::qWaitFor([&] { return run.state() == QProcess::NotRunning; }, SessionRunMs / 2);
    if (!ended) {
        run.kill();
        run.waitForFinished();
    }
    const std::string errors = run.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << errors;
    EXPECT_EQ(run.exitCode(), 0) << errors;
    EXPECT_NE(server.read("feeds/news.xml").find("First story"), std::string::npos) << errors;
    expectOnlyTheMarker(password());
}
