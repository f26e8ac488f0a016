/*
 * Keeps one replaceable slot for each outside service; a null slot means the real implementation
 * answers. The slots are plain pointers that own nothing, so a replacement must outlive the time
 * it is installed.
 */
#include "platform/services.h"

#include "platform/http.h"
#include "platform/prompts.h"
#include "platform/qthttpclient.h"
#include "platform/shell.h"

namespace {
QtPrompts realPrompts;
DesktopShell realShell;
Prompts* currentPrompts = nullptr;
Shell* currentShell = nullptr;
HttpClient* currentHttp = nullptr;

QtHttpClient& realHttp() {
    static QtHttpClient client;
    return client;
}

template <typename T> T* swapIn(T*& slot, T* replacement) {
    // The first swap returns null, and handing that null back later brings the real object back.
    T* previous = slot;
    slot = replacement;
    return previous;
}
} // namespace

Prompts& prompts() { return currentPrompts ? *currentPrompts : realPrompts; }
Shell& shell() { return currentShell ? *currentShell : realShell; }
HttpClient& httpClient() { return currentHttp ? *currentHttp : realHttp(); }

Prompts* setPrompts(Prompts* replacement) { return swapIn(currentPrompts, replacement); }
Shell* setShell(Shell* replacement) { return swapIn(currentShell, replacement); }
HttpClient* setHttpClient(HttpClient* replacement) { return swapIn(currentHttp, replacement); }
