#pragma once
// The program-wide seams to the outside world. The real ones are installed by default;
// tests put their own in place and restore the old ones afterwards.
class Prompts;
class Shell;
class HttpClient;

Prompts& prompts();
Shell& shell();
HttpClient& httpClient();

// Each setter returns the previous object; nullptr puts the real one back.
Prompts* setPrompts(Prompts* replacement);
Shell* setShell(Shell* replacement);
HttpClient* setHttpClient(HttpClient* replacement);
