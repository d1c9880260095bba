// Inside remote/ its own headers and libcurl's.
#include "remote/Curl.h"
#include "remote/Remote.h"
#include <curl/curl.h>
