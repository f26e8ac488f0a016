#include "platform/qthttpclient.h"

// Filled in with the update check.
HttpReply QtHttpClient::get(const HttpRequest&) { return {}; }
