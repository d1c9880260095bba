// Publish to sftp:// and ftps:// locations in the real window: OpenSSH's sshd
// and pyftpdlib with TLS on 127.0.0.1, the host key question through the
// dialogs, and the line that says what failed.
#include "form/EditingForm.h"
#include "support/FtpTestServer.h"
#include "support/SshTestServer.h"
#include "support/TestCertificates.h"

#include <QPushButton>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// First line of each failure message in this file; the reason follows it after a newline.
const QString Unable = QStringLiteral("Unable to publish Feed.  Check FTP settings.");

// An RSS item with a title and a link but no date.
QByteArray topic(const QByteArray& title) {
    return "<item><title>" + title + "</title><link>http://example.invalid/" + title +
           "</link></item>";
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

class Form1PublisherSecureTest : public EditingFormFixture {
protected:
    QByteArray savedHome;

    // The confirmation names where the feed went.
    QString publishedMessage() const {
        return QStringLiteral("Your Feed has been published to %1.")
            .arg(form->LastPublishOutcome->Destination);
    }

    // HOME points into the test's folder so that ~/.ssh, known_hosts and keys are the test's own,
    // and SSH_AUTH_SOCK is unset so that no running agent's keys take part in a login.
    void SetUp() override {
        EditingFormFixture::SetUp();
        // ~/.ssh is the test's own.
        savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(homePath(QStringLiteral("user"))));
        QDir().mkpath(sshPath());
        qunsetenv("SSH_AUTH_SOCK");
    }
    // HOME is put back after the base fixture has torn down.
    void TearDown() override {
        EditingFormFixture::TearDown();
        qputenv("HOME", savedHome);
    }

    // With no name it gives the .ssh directory itself, ending in a slash.
    QString sshPath(const QString& name = {}) const {
        return homePath(QStringLiteral("user/.ssh/")) + name;
    }

    void publishTo(const QString& location, const std::string& user, const QString& password,
                   bool unattended = false) {
        // The saved target is FTP, and the location is typed after the window starts.
        settings().writeString(QStringLiteral("Publish"), QStringLiteral("Location"),
                               QStringLiteral("FTPRadio"));
        // The middle item has an empty title.
        startOn(QStringLiteral("news.xml"), feed("Feed", topic("one") + topic("") + topic("two")));
        showPage(form->PublishPage);
        // An unattended run calls PublishBtnClick directly rather than clicking, and the tests
        // expect it to show no dialogs.
        form->UnattendedRun = unattended;
        form->FTPComboBox->setEditText(location);
        form->UserIDField->setText(q(user));
        form->PasswordField->setText(password);
        form->FileNameField->setText(QStringLiteral("news.xml"));
        if (unattended)
            form->PublishBtnClick();
        else
            click(form->PublishBtn);
    }

    QStringList outcomeLines() const {
        return form->LastPublishOutcome ? form->LastPublishOutcome->Lines : QStringList{"<none>"};
    }
};

class Form1PublisherSecureSftpTest : public Form1PublisherSecureTest {
protected:
    testsupport::SshTestServer server;

    void SetUp() override {
        Form1PublisherSecureTest::SetUp();
        // Skips these tests where sshd cannot be run, giving the reason.
        if (std::string why = testsupport::SshTestServer::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(server.start()) << "sshd did not start:\n" << server.log();
        fs::create_directories(server.loginDirectory() / "feeds");
    }

    QString location() const { return "sftp://" + q(server.host()) + "/feeds"; }
    // The feed on the server; empty when there is none.
    QByteArray published() const {
        return readFile(
            QString::fromStdString((server.loginDirectory() / "feeds/news.xml").string()));
    }
    // One known_hosts line, "name key" ending in a newline; trusting a host must write exactly
    // this line.
    QByteArray knownHostsLine() const {
        return QByteArray::fromStdString(server.knownHostsName() + " " +
                                         server.hostKey().publicLine + "\n");
    }
    void knowTheHost() { writeFile(sshPath("known_hosts"), knownHostsLine()); }
    // The text of the yes/no question asked for an unknown host key, with the key's fingerprint.
    QString question() const {
        return "The host key of " + q(server.knownHostsName()) +
               " is not known.\nssh-ed25519 key fingerprint: " + q(server.hostKey().fingerprint) +
               "\nTrust this server?";
    }
};

TEST_F(Form1PublisherSecureSftpTest, TheFeedFileGoesOverSftpToTheLocationsDirectory) {
    knowTheHost();
    publishTo(location(), server.user, q(server.password));
    EXPECT_EQ(dialogs.messages, QStringList{publishedMessage()});
    EXPECT_EQ(published(), readFile(feedPath()));
    EXPECT_EQ(form->LastPublishOutcome->Result, TPublishResult::Published);
    // The destination is the location followed by the file name.
    EXPECT_EQ(form->LastPublishOutcome->Destination, location() + "/news.xml");
}

TEST_F(Form1PublisherSecureSftpTest, AnUnknownHostKeyIsAskedAboutAndYesAddsIt) {
    dialogs.yesNoAnswers = {true};
    publishTo(location(), server.user, q(server.password));
    EXPECT_EQ(dialogs.messages, (QStringList{question(), publishedMessage()}));
    EXPECT_EQ(published(), readFile(feedPath()));
    // Answering yes both publishes and adds exactly the host's line to known_hosts.
    EXPECT_EQ(readFile(sshPath("known_hosts")), knownHostsLine());
}

TEST_F(Form1PublisherSecureSftpTest, NoToTheHostKeyPublishesNothing) {
    dialogs.yesNoAnswers = {false};
    publishTo(location(), server.user, q(server.password));
    const QString why = "Host key of " + q(server.knownHostsName()) +
                        " not trusted: " + q(server.hostKey().fingerprint);
    // Answering no gives the question, then the failure giving the fingerprint as not trusted, and
    // creates no known_hosts.
    EXPECT_EQ(dialogs.messages, (QStringList{question(), Unable + "\n" + why}));
    EXPECT_TRUE(published().isEmpty());
    EXPECT_FALSE(QFile::exists(sshPath("known_hosts")));
    EXPECT_EQ(outcomeLines(), (QStringList{Unable, why}));
}

TEST_F(Form1PublisherSecureSftpTest, AnUnattendedRunRefusesAnUnknownHostKeyAndSaysItsFingerprint) {
    publishTo(location(), server.user, q(server.password), true);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(u'|').toStdString();
    EXPECT_EQ(form->LastPublishOutcome->Result, TPublishResult::Failed);
    // Without dialogs, the unknown key is refused outright and the fingerprint is reported as not
    // known.
    EXPECT_EQ(outcomeLines(),
              (QStringList{Unable, "Host key of " + q(server.knownHostsName()) +
                                       " is not known: " + q(server.hostKey().fingerprint)}));
    EXPECT_TRUE(published().isEmpty());
    EXPECT_FALSE(QFile::exists(sshPath("known_hosts")));
}

TEST_F(Form1PublisherSecureSftpTest, AChangedHostKeyIsRefusedAndSaysSo) {
    const testsupport::SshKey other = testsupport::makeSshKey(server.root() / "other_ed25519");
    const QByteArray known =
        QByteArray::fromStdString(server.knownHostsName() + " " + other.publicLine + "\n");
    writeFile(sshPath("known_hosts"), known);
    dialogs.yesNoAnswers = {true};
    publishTo(location(), server.user, q(server.password));
    // Only one message, though a yes is queued: a changed key is never asked about, and
    // known_hosts is left as it was.
    ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join(u'|').toStdString();
    EXPECT_EQ(dialogs.messages[0], Unable + "\nHost key of " + q(server.knownHostsName()) +
                                       " refused: " + q(server.hostKey().fingerprint) +
                                       " differs from the key known for it in " +
                                       sshPath("known_hosts"));
    EXPECT_EQ(readFile(sshPath("known_hosts")), known);
    EXPECT_TRUE(published().isEmpty());
}

TEST_F(Form1PublisherSecureSftpTest, AWrongPasswordOrAMissingDirectorySaysWhatFailed) {
    knowTheHost();
    const struct {
        QString location;
        QString password;
        QString why;
    } cases[] = {
        {location(), "wrong", "Login to " + q(server.host()) + " refused"},
        {"sftp://" + q(server.host()) + "/nowhere", q(server.password),
         "Directory nowhere not found on " + q(server.host())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why.toStdString());
        dialogs.messages.clear();
        publishTo(c.location, server.user, c.password);
        EXPECT_EQ(dialogs.messages, QStringList{Unable + "\n" + c.why});
        EXPECT_EQ(form->LastPublishOutcome->Result, TPublishResult::Failed);
        EXPECT_TRUE(published().isEmpty());
        // Nothing landed in the login directory either; the helper's "<missing>" means there is no
        // such file.
        EXPECT_EQ(testsupport::readFile(server.loginDirectory() / "news.xml"), "<missing>");
    }
}

TEST_F(Form1PublisherSecureSftpTest, AnEmptyPasswordLogsInWithTheKeyAndIsNotAskedFor) {
    knowTheHost();
    QFile::copy(QString::fromStdString((server.clientSshDirectory() / "id_ed25519").string()),
                sshPath("id_ed25519"));
    // The copied private key is made readable by its owner only, as OpenSSH ignores private keys
    // that others can read.
    QFile::setPermissions(sshPath("id_ed25519"), QFile::ReadOwner | QFile::WriteOwner);

    // Choosing the target asks for nothing but the user ID.
    settings().writeString(QStringLiteral("Publish"), QStringLiteral("Location"),
                           QStringLiteral("LocalRadio"));
    startOn(QStringLiteral("news.xml"), feed("Feed", topic("one")));
    showPage(form->PublishPage);
    form->FTPComboBox->setEditText(location());
    form->UserIDField->clear();
    form->PasswordField->clear();
    click(form->FTPRadio);
    // With sftp and an empty password only the user ID is asked for; once it is set, nothing is
    // asked.
    EXPECT_EQ(dialogs.messages, QStringList{"Enter your FTP User ID in the User ID field\n"
                                            "Then:\nPress the Publish Button."});
    form->UserIDField->setText(q(server.user));
    dialogs.messages.clear();
    click(form->FTPRadio);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(u'|').toStdString();

    for (bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "interactive");
        dialogs.messages.clear();
        fs::remove(server.loginDirectory() / "feeds/news.xml");
        // The same feed again: the target forgets it, or nothing would be stored.
        settings().writeString(QStringLiteral("Published"),
                               QUrl::toPercentEncoding(location() + "/news.xml"), QString());
        // An empty password logs in with the key, both when attended and when unattended.
        publishTo(location(), server.user, QString(), unattended);
        EXPECT_EQ(dialogs.messages, unattended ? QStringList{} : QStringList{publishedMessage()});
        EXPECT_EQ(form->LastPublishOutcome->Result, TPublishResult::Published);
        EXPECT_EQ(published(), readFile(feedPath()));
    }
}

class Form1PublisherSecureFtpsTest : public Form1PublisherSecureTest {
protected:
    testsupport::TestAuthority authority;
    testsupport::FtpTestServer server;

    void SetUp() override {
        Form1PublisherSecureTest::SetUp();
        ASSERT_TRUE(authority.ok()) << "openssl could not make the test certificates";
        // Certificates are verified against the test authority's file; TearDown removes the
        // variable before the base teardown.
        qputenv("SSL_CERT_FILE", QFile::encodeName(q(authority.authorityFile())));
        fs::create_directories(server.root() / "feeds");
    }
    void TearDown() override {
        qunsetenv("SSL_CERT_FILE");
        Form1PublisherSecureTest::TearDown();
    }
    void startServer(const std::string& certificate) {
        // The server presents the named certificate from the test authority.
        server.extraArgs = {"--certfile", authority.serverFile(certificate)};
        ASSERT_TRUE(server.start()) << "the FTPS server did not start";
    }
    QString location() const { return "ftps://" + q(server.host()) + "/feeds"; }
};

TEST_F(Form1PublisherSecureFtpsTest, TheFeedFileGoesOverFtpsAndAnUntrustedServerGetsNothing) {
    startServer("server");
    publishTo(location(), server.user, q(server.password));
    EXPECT_EQ(dialogs.messages, QStringList{publishedMessage()});
    EXPECT_EQ(QByteArray::fromStdString(server.read("feeds/news.xml")), readFile(feedPath()));
    server.stop();
    fs::remove(server.root() / "feeds/news.xml");

    startServer("rogue");
    dialogs.messages.clear();
    publishTo(location(), server.user, q(server.password));
    EXPECT_EQ(dialogs.messages, QStringList{Unable + "\nCertificate of " + q(server.host()) +
                                            " could not be verified"});
    EXPECT_EQ(server.names("feeds"), std::vector<std::string>{});

    // The password is asked for, as for FTP.
    dialogs.messages.clear();
    // Unlike sftp, ftps with an empty password asks for it.
    publishTo(location(), server.user, QString());
    EXPECT_EQ(dialogs.messages, QStringList{"Enter your FTP Password in the Password field\n"
                                            "Then:\nPress the Publish Button."});
}
