#include "access/HTAlert.h"

#include "access/HTUtils.h"
#include "platform/Platform.h"

#include <chrono>
#include <climits>
#include <cstdlib>

namespace {
HTBridge silentBridge;
HTBridge* installed = &silentBridge;
bool polled = false;
std::chrono::steady_clock::time_point lastPoll;
}  // namespace

char* HTBridge::temp_name() {
    const std::string name = platform::makeTemporaryName();
    return name.empty() ? nullptr : HTStrDup(name.c_str(), "HTAlert.cpp", "HTBridge::temp_name");
}

// The silent default is reported as null, so a caller can hand the returned value back later to
// restore the former state.
HTBridge* HTBridge_set(HTBridge* bridge) {
    HTBridge* previous = installed == &silentBridge ? nullptr : installed;
    installed = bridge ? bridge : &silentBridge;
    return previous;
}

HTBridge& HTBridge_current() { return *installed; }

void HTAlert(const char* message) { installed->tracker_show(message); }

void HTProgress(const char* message) { installed->tracker_show(message); }

int HTCheckInterrupt(int advance) {
    polled = true;
    lastPoll = std::chrono::steady_clock::now();
    return installed->check_interrupt(advance) ? 1 : 0;
}

long long HTMsSinceInterruptPoll() {
    if (!polled) return LLONG_MAX;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastPoll)
        .count();
}

void HTClearInterrupt() { installed->clear_interrupt(); }

int HTConfirm(const char* question) { return installed->confirm(question) ? 1 : 0; }

char* HTPrompt(const char* question, const char* defaultAnswer) {
    char* answer = installed->prompt(question);
    // A cancelled prompt and an empty answer both fall back to the default. `chosen` may point
    // into the answer, so it is copied before the free.
    const char* chosen = (answer && *answer) ? answer : defaultAnswer;
    char* copy = HTStrDup(chosen, "HTAlert.cpp", "HTPrompt");
    std::free(answer);
    return copy;
}

char* HTPromptPassword(const char* question) { return installed->prompt_password(question); }
