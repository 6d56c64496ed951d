/*
 * Turns the host part of a URL into an argument vector and runs it in a forked process.
 * HTLoadTelnet takes the access name and host out of the address and hands them to remoteSession,
 * which has session build the vector and then spawns it. An empty vector is the signal for a
 * malformed URL, so nothing may be spawned from one. The public functions wrap their string work
 * in HTGuardAllocation, and the helpers in the unnamed namespace rely on that instead of handling
 * a failed allocation themselves.
 */
#include "access/HTTelnet.h"

#include "access/HTAlert.h"
#include "access/HTParse.h"
#include "access/HTUtils.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

const char* xtermCommand = "xterm";

namespace {

const char* const kUnit = "HTTelnet.cpp";

constexpr std::size_t kLongestHostPart = 200;
constexpr int kHintDelayMs = 2000;

enum class Kind { Telnet, Rlogin, Tn3270 };

struct SessionProgram {
    const char* access;
    Kind kind;
};

// The access names and the programs they run; any other name runs telnet.
constexpr SessionProgram kPrograms[] = {
    {"telnet", Kind::Telnet},
    {"rlogin", Kind::Rlogin},
    {"tn3270", Kind::Tn3270},
};

// The match is exact, including case. The caller puts the table's own name into the command, so an
// unknown access name never becomes a program to run.
const SessionProgram& programFor(std::string_view access) {
    for (const SessionProgram& program : kPrograms)
        if (access == program.access) return program;
    return kPrograms[0];
}

bool isNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '+' || c == '-';
}

// Characters are filtered before the leading signs are stripped, because dropping a character can
// bring a sign to the front: ";-lbob" becomes "-lbob" and then "lbob". A name made only of signs
// ends up empty.
std::string cleaned(std::string_view name) {
    std::string out;
    for (const char c : name)
        if (isNameByte(c)) out += c;
    out.erase(0, out.find_first_not_of("-+"));
    return out;
}

// The decimal port at the start of `text`, or 0 when there is none or it lies
// outside 1-65535.
int portOf(std::string_view text) {
    long port = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        port = port * 10 + (text[digits] - '0');
        // Checking after every digit keeps a long run of digits from overflowing: "70000" stops
        // here at its fifth digit. Text after the digits is ignored, so "23abc" gives 23.
        if (port > 65535) return 0;
    }
    return digits > 0 && port >= 1 ? static_cast<int>(port) : 0;
}

// Quotes have no special meaning: "xterm -fn fixed" gives three words, and an argument cannot
// contain a blank.
std::vector<std::string> words(const char* command) {
    std::vector<std::string> out;
    const std::string_view text = command && *command ? command : "xterm";
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
        if (i > start) out.emplace_back(text.substr(start, i - start));
    }
    // Reached when the command holds nothing but blanks; the result always has a first word to
    // execute.
    if (out.empty()) out.emplace_back("xterm");
    return out;
}

HTTelnetSession session(const char* access, const char* hostPart) {
    HTTelnetSession result;
    if (!access || !hostPart) return result;
    const std::string_view whole = std::string_view(hostPart).substr(0, kLongestHostPart);

    // "user:password@host:port": the password is never used.
    std::string_view userText, hostText = whole;
    if (const auto at = whole.find('@'); at != std::string_view::npos) {
        userText = whole.substr(0, at);
        userText = userText.substr(0, userText.find(':'));
        hostText = whole.substr(at + 1);
    }
    int port = 0;
    if (const auto colon = hostText.find(':'); colon != std::string_view::npos) {
        port = portOf(hostText.substr(colon + 1));
        hostText = hostText.substr(0, colon);
    }
    const std::string user = cleaned(userText);
    const std::string host = cleaned(hostText);
    if (host.empty()) return result;

    const SessionProgram& program = programFor(access);
    result.argv = words(xtermCommand);
    result.argv.emplace_back("-e");
    result.argv.emplace_back(program.access);
    result.argv.push_back(host);
    if (program.kind == Kind::Rlogin) {
        // rlogin takes its port as an option, never as a word after the host.
        if (port) {
            result.argv.emplace_back("-p");
            result.argv.push_back(std::to_string(port));
        }
        if (!user.empty()) {
            result.argv.emplace_back("-l");
            result.argv.push_back(user);
        }
    } else {
        if (port) result.argv.push_back(std::to_string(port));
        result.loginHint = user;
    }
    return result;
}

int remoteSession(const char* access, const char* host) {
    const HTTelnetSession session = HTTelnet_session(access, host);
    if (session.argv.empty()) {
        HTBridge_current().info("Cannot open remote session, because\nURL is malformed.");
        return HT_NO_HOST;
    }
    HTTelnet_spawn(session.argv);
    if (!session.loginHint.empty()) {
        const std::string hint = "When you are connected, log in as '" + session.loginHint + "'.";
        HTBridge_current().info_later(kHintDelayMs, hint.c_str());
    }
    return HT_NO_HOST;
}

// In the new process: nothing of the browser's but the standard descriptors,
// default signal handling, a session of its own.
[[noreturn]] void runChild(char* const* argv) {
    // A new session detaches the child from the browser's controlling terminal, so that terminal's
    // keyboard signals do not reach it.
    setsid();
    // A blocked signal mask and ignored signals both survive exec, so they must be reset here or
    // the terminal program would inherit them.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int number : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD}) signal(number, SIG_DFL);
    if (close_range(3, ~0U, 0) != 0)
        for (int fd = 3; fd < 1024; ++fd) close(fd);
    execvp(argv[0], argv);
    // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from
    // the browser, which exit would run and flush a second time.
    _exit(127);
}

}  // namespace

HTTelnetSession HTTelnet_session(const char* access, const char* host) {
    return HTGuardAllocation(kUnit, "HTTelnet_session", [&] { return session(access, host); });
}

int HTTelnet_remoteSession(const char* access, const char* host) {
    return HTGuardAllocation(kUnit, "HTTelnet_remoteSession", [&] { return remoteSession(access, host); });
}

void HTTelnet_cleanName(char* name) {
    if (!name) return;
    const std::string clean = HTGuardAllocation(kUnit, "HTTelnet_cleanName", [&] { return cleaned(name); });
    // Cleaning only removes characters, so the result and its NUL fit in the caller's buffer.
    std::memcpy(name, clean.c_str(), clean.size() + 1);
}

int HTTelnet_spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    // The pointers borrow the text of `argv` and end with the null that execvp needs. They are
    // built before the fork so that the child need not allocate memory.
    std::vector<char*> words;
    HTGuardAllocation(kUnit, "HTTelnet_spawn", [&] {
        for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
        words.push_back(nullptr);
    });
    const pid_t pid = fork();
    if (pid == 0) runChild(words.data());
    if (pid > 0) HTBridge_current().child_started(pid);
    return pid > 0 ? pid : -1;
}

int HTLoadTelnet(const char* address, HTParentAnchor* /*anchor*/, HTAtom* /*format_out*/, HTStream* sink) {
    if (sink) {
        HTAlert("Can't output a live session -- it has to be interactive");
        return HT_NO_MODULE;
    }
    // A null address takes the same path as a malformed URL, so the user still sees the message.
    if (!address) return HTTelnet_remoteSession(nullptr, nullptr);
    const std::string access = HTGuardAllocation(
        kUnit, "HTLoadTelnet", [&] { return HTTakeString(HTParse(address, "file:", PARSE_ACCESS)); });
    const std::string host = HTGuardAllocation(
        kUnit, "HTLoadTelnet", [&] { return HTTakeString(HTParse(address, "", PARSE_HOST)); });
    return HTTelnet_remoteSession(access.c_str(), host.c_str());
}
