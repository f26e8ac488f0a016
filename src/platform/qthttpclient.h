#pragma once
#include "platform/http.h"

// GET over Qt Network: redirects are not followed, a time-out ends a dead transfer, and the wait
// runs a local event loop that excludes user input, so the window keeps painting but takes no commands.
class QtHttpClient : public HttpClient {
  public:
    HttpReply get(const HttpRequest& request) override;
};
