#include "publish/PasswordStore.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <qt6keychain/keychain.h>

#include <functional>

namespace {

// Set once a question got no answer in time. QtKeychain asks one question at
// a time, so every later one would wait behind it for its whole timeout.
bool storeWentSilent = false;

// A session bus is where every secret store of the desktop answers; without
// its address the libraries would try to start one, or wait for one.
bool storeReachable() {
    return !storeWentSilent && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// Starts job and waits for its end or the timeout; the error it ended with,
// or nullopt after the timeout. The job deletes itself once it finishes, also
// when that is after the timeout: deleting it earlier would leave the store's
// late answer to a freed job.
std::optional<QKeychain::Error>
runJob(QKeychain::Job* job, std::chrono::milliseconds timeout,
       const std::function<void(QKeychain::Job*)>& onFinished = {}) {
    std::optional<QKeychain::Error> error;
    QEventLoop loop;
    // The connection ends with the loop, so a late answer touches nothing here.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* finished) {
        error = finished->error();
        if (onFinished && finished->error() == QKeychain::NoError)
            onFinished(finished);
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    // A job can end inside start(), before the loop would see its quit.
    if (!error)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!error)
        storeWentSilent = true;
    return error;
}

} // namespace

QString secretStoreKey(const QString& location, const QString& user) {
    return QString::fromLatin1(QUrl::toPercentEncoding(user)) + u'@' + location;
}

TSecretStore::TLookup TKeychainStore::read(const QString& key) {
    if (!storeReachable())
        return {};
    auto* job = new QKeychain::ReadPasswordJob(SecretStoreService);
    job->setKey(key);
    QString password;
    const auto error = runJob(job, timeout_, [&password](QKeychain::Job* finished) {
        password = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
    });
    if (error == QKeychain::NoError)
        return {true, password};
    if (error == QKeychain::EntryNotFound)
        return {true, std::nullopt};
    return {};
}

bool TKeychainStore::write(const QString& key, const QString& password) {
    if (!storeReachable())
        return false;
    auto* job = new QKeychain::WritePasswordJob(SecretStoreService);
    job->setKey(key);
    job->setTextData(password);
    return runJob(job, timeout_) == QKeychain::NoError;
}

bool TKeychainStore::remove(const QString& key) {
    if (!storeReachable())
        return false;
    auto* job = new QKeychain::DeletePasswordJob(SecretStoreService);
    job->setKey(key);
    const auto error = runJob(job, timeout_);
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

TPasswordRead readPassword(TSecretStore& store, const QString& setting, const QString& location,
                           const QString& user) {
    const QString key = secretStoreKey(location, user);
    if (setting == StoredPasswordMarker)
        return {store.read(key).password.value_or(QString()), std::nullopt};
    if (setting.isEmpty() || !store.write(key, setting))
        return {setting, std::nullopt};
    return {setting, StoredPasswordMarker};
}

QString passwordSetting(TSecretStore& store, const QString& password, const QString& setting,
                        const QString& location, const QString& user) {
    const QString key = secretStoreKey(location, user);
    if (password.isEmpty())
        return setting == StoredPasswordMarker && !store.remove(key) ? setting : password;
    return store.write(key, password) ? StoredPasswordMarker : password;
}
