#pragma once
// Two short http(s) exchanges around a publication: fetching the published
// file back from the address readers use, and telling a WebSub hub that the
// feed changed.
//
// Blocking, and never throwing: a call returns when the server has answered
// or the exchange has failed. An https server's certificate is verified as
// the stores verify theirs (the system's store and SSL_CERT_FILE). An
// exchange gives up once nothing has moved for the no-progress limit.

#include "remote/Remote.h"

#include <cstddef>
#include <string>

// A published feed read back larger than this is no copy of one Quillo
// wrote: the fetch stops there rather than fill memory.
inline constexpr std::size_t WebFetchLimitBytes = 16 * 1024 * 1024;

struct TWebReply {
    bool answered = false; // an HTTP answer came, whatever its status
    long status = 0;       // its status code
    std::string body;      // the answer's body (a fetch's file)
    // One line saying what failed; empty when the exchange succeeded (an
    // answer with status 2xx).
    std::string detail;
};

// GET url (http or https, following up to five redirects): the body when
// the status is 2xx and the body within WebFetchLimitBytes.
TWebReply fetchWebFile(const std::string& url,
                       long noProgressLimitSeconds = FtpNoProgressLimitSeconds);

// POST form (application/x-www-form-urlencoded) to url; succeeds on a 2xx
// status (a hub answers 204 No Content).
TWebReply postWebForm(const std::string& url, const std::string& form,
                      long noProgressLimitSeconds = FtpNoProgressLimitSeconds);
