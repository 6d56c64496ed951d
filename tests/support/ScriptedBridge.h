// A test double for the access library's application bridge: canned answers,
// an interrupt on the Nth poll, and a log of everything the library said.
#pragma once

#include "access/HTAlert.h"
#include "platform/Platform.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ScriptedBridge : public HTBridge {
public:
    // Installs itself for its lifetime and restores the previous bridge after.
    ScriptedBridge() : previous_(HTBridge_set(this)) {}
    ~ScriptedBridge() override { HTBridge_set(previous_); }

    // Script.
    int interruptOnPoll = 0;         // the poll (1-based) that reports an interrupt; 0 never
    std::deque<int> confirmAnswers;  // answers to confirm(); empty: no
    std::deque<std::optional<std::string>> promptAnswers;      // nullopt: cancelled
    std::deque<std::optional<std::string>> passwordAnswers;    // nullopt: cancelled
    std::vector<std::pair<std::string, std::string>> proxies;  // scheme -> proxy URL
    std::string tempDirectory;     // where temp_name() makes its files; empty: the default
    bool refuseTempNames = false;  // temp_name() answers null
    bool takeSavedFiles = true;    // save_binary_file() takes the file over

    // Log.
    std::vector<std::string> messages;                    // every tracker_show text, in order
    std::vector<std::string> questions;                   // every confirm/prompt/password question
    std::vector<std::string> infos;                       // information dialogs
    std::vector<std::pair<int, std::string>> laterInfos;  // info_later: delay and text
    std::vector<int> children;                            // child_started pids
    std::vector<std::string> savedFiles;                  // binary-save dialog hand-overs
    std::vector<std::string> tempNames;                   // every name temp_name() gave
    int polls = 0;
    int advances = 0;
    int clears = 0;

    void tracker_show(const char* text) override { messages.emplace_back(text ? text : ""); }
    int check_interrupt(int advance) override {
        ++polls;
        if (advance) ++advances;
        return interruptOnPoll > 0 && polls == interruptOnPoll;
    }
    void clear_interrupt() override { ++clears; }
    int confirm(const char* question) override {
        questions.emplace_back(question ? question : "");
        if (confirmAnswers.empty()) return 0;
        const int answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    char* prompt(const char* question) override { return answer(question, promptAnswers); }
    char* prompt_password(const char* question) override { return answer(question, passwordAnswers); }
    const char* proxy_for_scheme(const char* scheme) override {
        for (const auto& [name, url] : proxies)
            if (scheme && name == scheme) return url.c_str();
        return nullptr;
    }
    char* temp_name() override {
        if (refuseTempNames) return nullptr;
        const std::string name = platform::makeTemporaryName(tempDirectory);
        if (name.empty()) return nullptr;
        tempNames.push_back(name);
        return strdup(name.c_str());
    }
    void info(const char* text) override { infos.emplace_back(text ? text : ""); }
    void info_later(int milliseconds, const char* text) override {
        laterInfos.emplace_back(milliseconds, text ? text : "");
    }
    void child_started(int pid) override { children.push_back(pid); }
    int save_binary_file(const char* name) override {
        savedFiles.emplace_back(name ? name : "");
        return takeSavedFiles ? 1 : 0;
    }

    bool said(const std::string& text) const {
        for (const auto& m : messages)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }

private:
    char* answer(const char* question, std::deque<std::optional<std::string>>& answers) {
        questions.emplace_back(question ? question : "");
        if (answers.empty()) return nullptr;
        auto next = answers.front();
        answers.pop_front();
        return next ? strdup(next->c_str()) : nullptr;
    }
    HTBridge* previous_;
};

}  // namespace testsupport
