#pragma once
// Where the publishing password of a feed is kept. With the desktop's secret
// store answering (Secret Service or KWallet, through QtKeychain), the
// password is stored there under the service "Quillo" and a key made of the
// user and the location, and the settings file keeps only
// StoredPasswordMarker in its place. With no store answering (no session bus,
// as in a cron run, or no store on the machine) the password stays in the
// settings file, which only its owner may read. A password found in the
// settings file is moved into the store the first time it is read with one
// answering.
//
// The functions never throw and never fail: a store that does not answer,
// answers with an error or takes longer than its timeout counts as no store.

#include <QString>

#include <chrono>
#include <optional>

// The settings value of a password kept in the secret store. Brackets and
// blanks make it a value nobody types as a password.
inline const QString StoredPasswordMarker = QStringLiteral("<in the secret store>");

// The secret store's service name of every Quillo password.
inline const QString SecretStoreService = QStringLiteral("Quillo");

// The key of the password of user at location: the user name with every
// character but letters, digits, "-", ".", "_" and "~" percent-encoded (so an
// "@" in it cannot make two logins one key), "@", and the location exactly as
// in the FTP location box ("me@ftp.example.com/feeds").
QString secretStoreKey(const QString& location, const QString& user);

// The secret store as the password rules see it; tests put a store of their own.
class TSecretStore {
public:
    virtual ~TSecretStore() = default;
    // Whether the store answered, and the password under key when it holds one.
    struct TLookup {
        bool answered = false;
        std::optional<QString> password;
    };
    virtual TLookup read(const QString& key) = 0;
    // True when the store answered that it holds password under key.
    virtual bool write(const QString& key, const QString& password) = 0;
    // True when the store answered that it holds nothing under key (any
    // password there is gone).
    virtual bool remove(const QString& key) = 0;
};

// How long one question to the store may take before it counts as no store.
// In the window the store may first ask the user to unlock the keyring, which
// takes a while to type; in an unattended run nobody answers such a prompt,
// and a store that runs answers in milliseconds.
constexpr std::chrono::milliseconds WindowSecretStoreTimeout{60000};
constexpr std::chrono::milliseconds UnattendedSecretStoreTimeout{5000};

// The desktop's secret store through QtKeychain. Each question runs the Qt
// event loop locally (user input held back) until the answer or the timeout.
// A process with no DBUS_SESSION_BUS_ADDRESS has no store and asks nothing;
// nor does the rest of a process in which one question got no answer in time,
// since the store takes one question at a time and the later ones would wait
// behind it.
class TKeychainStore : public TSecretStore {
public:
    explicit TKeychainStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}
    TLookup read(const QString& key) override;
    bool write(const QString& key, const QString& password) override;
    bool remove(const QString& key) override;

private:
    std::chrono::milliseconds timeout_;
};

// A password read for a feed: the password (empty when the settings value is
// the marker and the store has none or does not answer), and the value the
// settings file should now hold when that changed (a password just moved into
// the store leaves the marker behind).
struct TPasswordRead {
    QString password;
    std::optional<QString> newSetting;
};
TPasswordRead readPassword(TSecretStore& store, const QString& setting, const QString& location,
                           const QString& user);

// The settings value that keeps password for user at location, where the
// settings held setting before: the marker when the store took it, else the
// password itself. An empty password is kept as empty, and one cleared from
// the store leaves it too; but the marker stays while the store does not
// answer: the password could not be read then, and the marker still leads to
// it once the store answers again.
QString passwordSetting(TSecretStore& store, const QString& password, const QString& setting,
                        const QString& location, const QString& user);
