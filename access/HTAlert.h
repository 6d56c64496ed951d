// The access library's only road to the user. Every alert, progress text,
// question, prompt and interrupt poll goes through the application bridge that
// the program installs with HTBridge_set; the other application routines the
// library needs (the proxy of a scheme, temporary names, the information dialog
// and the binary-save dialog) are reached the same way.
#pragma once

class HTBridge {
public:
    virtual ~HTBridge() = default;

    // Status-line text for alerts and progress (null shows as a blank).
    virtual void tracker_show(const char* /*text*/) {}
    // True when the user asked to interrupt since the last poll; the request is
    // cleared by this poll. `advance`: the transfer made progress since then.
    virtual int check_interrupt(int /*advance*/) { return 0; }
    // Forgets any interrupt request made before the transfer started.
    virtual void clear_interrupt() {}
    // Modal yes/no question: nonzero for yes.
    virtual int confirm(const char* /*question*/) { return 0; }
    // Modal string prompt: a malloc'd answer the caller frees, or null when cancelled.
    virtual char* prompt(const char* /*question*/) { return nullptr; }
    // Modal password prompt: a malloc'd answer the caller frees, or null when cancelled.
    virtual char* prompt_password(const char* /*question*/) { return nullptr; }

    // The proxy URL configured for an access scheme, or null. Owned by the application.
    virtual const char* proxy_for_scheme(const char* /*scheme*/) { return nullptr; }
    // A new temporary file name (malloc'd; the caller frees it), or null.
    virtual char* temp_name();
    // The application's information dialog.
    virtual void info(const char* /*text*/) {}
    // The information dialog `milliseconds` from now, from the application's
    // main loop, so the window stays live meanwhile. The default shows it at once.
    virtual void info_later(int /*milliseconds*/, const char* text) { info(text); }
    // A process the library started and does not wait for (a terminal session);
    // the application collects it when it ends.
    virtual void child_started(int /*pid*/) {}
    // Takes a finished downloaded file and offers the user to keep it: 1 when the
    // application took the file over (it then moves or removes it), 0 when nobody
    // did, and the caller removes the file.
    virtual int save_binary_file(const char* /*file_name*/) { return 0; }
};

// Installs the application's bridge (null restores the silent default) and
// returns the one it replaces. The library never owns the bridge.
HTBridge* HTBridge_set(HTBridge* bridge);
HTBridge& HTBridge_current();

void HTAlert(const char* message);
void HTProgress(const char* message);
int HTCheckInterrupt(int advance);
// Milliseconds since the last HTCheckInterrupt (LLONG_MAX before the first): a
// reader that gets data without a pause polls once enough have passed.
long long HTMsSinceInterruptPoll();
void HTClearInterrupt();
int HTConfirm(const char* question);                              // 1 yes, 0 no
char* HTPrompt(const char* question, const char* defaultAnswer);  // heap copy or null
char* HTPromptPassword(const char* question);                     // the application's string
