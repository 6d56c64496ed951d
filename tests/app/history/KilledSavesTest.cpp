// The browser killed with SIGKILL while it saves: a child process adds hotlist
// entries, visits and annotations and saves each as the program does, and tells
// the test what it has saved; it is killed at a random moment. Each following
// start must sweep what the killed saves left, read every file without a
// complaint and still hold everything that was saved before any kill.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "app/history/vl_global_history.h"
#include "app/history/vl_hotlist.h"
#include "app/history/vl_personal_annotations.h"
#include "app/vl_resources.h"
#include "app/vl_startup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTrials = 30;

// What start-up loads; what it said on standard error.
std::string startUp() {
    testing::internal::CaptureStderr();
    vl_remove_stale_replacement_files();
    vl_global_history_open();
    vl_hot_init();
    vl_hot_save();
    vl_init_personal_annotations();
    return testing::internal::GetCapturedStderr();
}

// The titles of every entry of the hotlist.
std::set<std::string> hotlistTitles() {
    std::set<std::string> titles;
    std::vector<const vl_hotlist_item*> lists{vl_hot_root_list};
    while (!lists.empty()) {
        const vl_hotlist_item* list = lists.back();
        lists.pop_back();
        for (const vl_hotlist_item* m = list->first; m; m = m->next)
            if (m->kind == vl_hot_kind::entry)
                titles.insert(m->title);
            else
                lists.push_back(m);
    }
    return titles;
}

// The work of one run until it is killed: each change saved, and reported on
// `report` once saved ("h 7", "g 7", "a 7").
[[noreturn]] void work(int report, int first) {
    auto told = [report](char kind, int n) {
        const std::string line = std::string(1, kind) + " " + std::to_string(n) + "\n";
        if (write(report, line.data(), line.size()) < 0) _exit(1);
    };
    for (int n = first;; ++n) {
        const std::string number = std::to_string(n);
        vl_hot_add(vl_hot_root_list, 0, ("entry " + number).c_str(), ("http://hot.example/" + number).c_str(),
                   0);
        if (vl_hot_save()) told('h', n);
        vl_history_mark_visited(("http://visited.example/" + number).c_str());
        if (vl_global_history_save()) told('g', n);
        // One URL a note: a URL lists at most twenty annotations.
        if (vl_new_personal_annotation(("http://noted.example/" + number).c_str(), ("note " + number).c_str(),
                                       "Ann", ("text " + number + "\n").c_str()) &&
            vl_write_pan_log())
            told('a', n);
    }
}

// The names beginning ".varlin-new-" in `directory`.
std::vector<std::string> leftovers(const std::string& directory) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored))
        if (entry.path().filename().string().rfind(".varlin-new-", 0) == 0) found.push_back(entry.path());
    return found;
}

TEST(KilledSaves, EveryFileReadsAndNothingSavedBeforeAKillIsLost) {
    testsupport::TempDir home;
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
    vl_resources_set_defaults();
    ASSERT_EQ(startUp(), "");
    std::set<std::string> hotlist, visits, notes;  // everything a run said it saved
    std::mt19937 random(34);
    std::uniform_int_distribution<int> delayMicroseconds(0, 40000);
    int kills = 0;
    size_t swept = 0;  // files the killed saves left, which start-up removed
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            work(channel[1], trial * 100000);
        }
        close(channel[1]);
        usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++kills;
        std::string said;
        char buffer[4096];
        for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
        close(channel[0]);
        std::istringstream lines(said);
        char kind = 0;
        for (int n = 0; lines >> kind >> n;) {
            const std::string number = std::to_string(n);
            if (kind == 'h') hotlist.insert("entry " + number);
            if (kind == 'g') visits.insert("http://visited.example/" + number);
            if (kind == 'a') notes.insert(number);
        }

        // The next start: nothing to complain of, nothing left behind, nothing lost.
        swept += leftovers(home.path()).size() + leftovers(vl_pan_directory()).size();
        EXPECT_EQ(startUp(), "");
        EXPECT_EQ(leftovers(home.path()), std::vector<std::string>{});
        EXPECT_EQ(leftovers(vl_pan_directory()), std::vector<std::string>{});
        const std::set<std::string> titles = hotlistTitles();
        for (const std::string& title : hotlist) EXPECT_EQ(titles.count(title), 1u) << title;
        for (const std::string& url : visits) EXPECT_TRUE(vl_history_contains(url.c_str())) << url;
        // Every note saved is listed for its URL, and every id of the log has its file.
        for (const std::string& number : notes) {
            const std::string url = "http://noted.example/" + number;
            const vl_pan_entry* entry = vl_pan_find_entry(url.c_str());
            ASSERT_NE(entry, nullptr) << url;
            char* listed = vl_personal_annotations_html(url.c_str());
            ASSERT_NE(listed, nullptr) << url;
            const std::string html = listed;
            std::free(listed);
            size_t items = 0;
            for (size_t at = html.find("<li>"); at != std::string::npos; at = html.find("<li>", at + 1))
                ++items;
            EXPECT_EQ(items, entry->ids.size()) << url;
            EXPECT_NE(html.find(">note " + number + "</a>"), std::string::npos) << url;
        }
    }
    EXPECT_EQ(kills, kTrials);
    EXPECT_FALSE(hotlist.empty());
    EXPECT_FALSE(visits.empty());
    EXPECT_FALSE(notes.empty());
    std::printf(
        "%d kills; %zu hotlist entries, %zu visits and %zu annotations saved before them; %zu "
        "unfinished files swept\n",
        kills, hotlist.size(), visits.size(), notes.size(), swept);
    setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace
