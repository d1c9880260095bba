// The engine reaches past remote/'s public header.
#include "remote/Remote.h"
#include "remote/Curl.h"
