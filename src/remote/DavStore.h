#pragma once
// Storing a file on a WebDAV server (Apache's mod_dav, nginx's dav module,
// hosted "web folders"): PUT to a temporary name beside the target, then MOVE
// over it with "Overwrite: T", so that readers never fetch half a feed and a
// failed upload leaves the published file as it was.
//
// A WebDAV location is written "dav://server[:port]/directory/name" (http)
// or "davs://server[:port]/directory/name" (https): an http(s) address alone
// would not say whether it names a web page or a WebDAV folder. Blocking and
// never throwing, with the login, the certificate check (the system's store
// and SSL_CERT_FILE), the no-progress limit and the messages of the other
// stores. A location that is no such address is refused without a connection.

#include "remote/SecureStore.h"

#include <string>
#include <string_view>

// Whether the location begins with "dav://" or "davs://" (any case).
bool isDavLocation(std::string_view location);

// Stores localFile at location (see above) as user with password (none
// sent when both are empty). The directory must exist on the server.
TStoreResult storeByDav(const std::string& location, const std::string& user,
                        const std::string& password, const std::string& localFile,
                        const TStoreOptions& options = {});

// The size of the file at location as a HEAD request finds it, or -1 when
// there is none or the server did not tell.
long long davFileSize(const std::string& location, const std::string& user,
                      const std::string& password, const TStoreOptions& options = {});
