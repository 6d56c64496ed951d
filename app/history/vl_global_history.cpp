#include "app/history/vl_global_history.h"
#include "app/vl_memory.h"

#include "access/HTParse.h"
#include "access/HTUtils.h"
#include "platform/Platform.h"
#include "app/images/vl_image_cache.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/vl_url.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

vl_gh_bucket vl_history_table[vl_history_bucket_count];

namespace {

std::string historyPath;  // empty: no file is read or written in this run
std::string lastProblem;
std::string unreadablePath;  // a history file that could not be read: kept, not written over

int remainder(int value, int divisor) {
    const int r = value % divisor;
    return r < 0 ? r + divisor : r;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Reads one piece of at most 2047 characters, as the file format defines its lines.
bool readPiece(FILE* file, char (&buffer)[2048]) {
    return std::fgets(buffer, sizeof buffer, file) != nullptr;
}

// The first word of a line: leading blanks skipped, ended by a blank or the
// line's end. Only the blank delimits (a tab belongs to the word); the newline
// ends the line and is never part of a URL.
std::string firstWord(const char* line) {
    while (*line == ' ') ++line;
    const char* end = line + std::strcspn(line, " \n");
    return std::string(line, end);
}

void report(const char* path, const std::string& problem) {
    lastProblem = problem;
    unreadablePath = path;
    std::fprintf(stderr,
                 "Varlin: %s; starting with an empty global history (the file is kept as "
                 "%s).\n",
                 problem.c_str(), platform::asideName(path).c_str());
}

}  // namespace

int vl_url_hash(const char* url, int buckets) {
    if (!url) return 0;
    const int n = static_cast<int>(std::strlen(url));
    if (n == 0) return 0;
    int h = 0;
    for (int i = 0; i < 10; ++i) h += static_cast<signed char>(url[remainder(i * h + 7, n)]);
    return remainder(h, buckets);
}

int vl_history_hash(const char* url) { return vl_url_hash(url, vl_history_bucket_count); }

namespace {

// The lengths of the URLs the table holds (all lengths from the last bit's on
// share it): a URL of a length no node has is not there, and is known to be
// absent without hashing it, as most links of a page are.
constexpr std::size_t kLengthBits = 4096;
std::bitset<kLengthBits> storedLengths;

std::size_t lengthBit(const char* url) { return std::min(std::strlen(url), kLengthBits - 1); }

}  // namespace

void vl_history_insert(int bucket, const char* url) {
    auto* node = static_cast<vl_gh_node*>(vl_malloc(sizeof(vl_gh_node), "vl_history_insert"));
    node->url = vl_copy(url ? url : "", "vl_history_insert");
    storedLengths.set(lengthBit(node->url));
    node->cache_record = nullptr;
    node->next = vl_history_table[bucket].first;
    vl_history_table[bucket].first = node;
    ++vl_history_table[bucket].count;
}

vl_gh_node* vl_history_find(const char* url) {
    if (!url || !storedLengths.test(lengthBit(url))) return nullptr;
    for (vl_gh_node* node = vl_history_table[vl_history_hash(url)].first; node; node = node->next)
        if (std::strcmp(node->url, url) == 0) return node;
    return nullptr;
}

int vl_history_contains(const char* url) { return vl_history_find(url) ? 1 : 0; }

namespace {

// A visit is recorded and looked up absolute, without its anchor and without a
// user name or password: the history file never holds credentials.
char* visitKey(const char* url) {
    if (!vl_url_has_credentials(url)) return vl_url_canonical(url, "");
    const HTHeapString shown(vl_url_without_credentials(url));
    return vl_url_canonical(shown.get(), "");
}

}  // namespace

int vl_url_visited(const char* url) {
    const HTHeapString canonical(visitKey(url));
    return vl_history_contains(canonical.get());
}

namespace {

// A relative name of one path segment that resolving only appends: no scheme,
// host, path, query or fragment punctuation, no '@' (which a credentials scan
// could take for the end of a user name), and no leading '.' (a "." or ".."
// segment, which resolving would remove).
bool isPlainSegment(const char* href) {
    if (!*href || *href == '.') return false;
    for (const char* p = href; *p; ++p)
        if (*p == '/' || *p == ':' || *p == '?' || *p == '#' || *p == '@') return false;
    return true;
}

// What every plain segment resolved against one base begins with, in the key
// the history holds it under. Resolving such a segment appends it to the
// base's directory; when it then stands at the end of the path of the result
// (no fragment after it, no host around it), making the result a visit key
// copies that path as it is and changes only the scheme and host before it. So
// the key of base + segment is this prefix followed by the segment. The prefix
// is found by resolving sample segments in full.
struct SegmentKeys {
    std::string base;
    bool known = false;
    bool usable = false;
    std::string key;  // the prefix, then the key being asked about

    // The visit key of `sample` resolved against the base, when the sample ends
    // up as the last segment of the resolved URL's path; "" otherwise.
    static std::string keyOf(const char* sample, const char* base) {
        const HTHeapString resolved(vl_url_canonical(sample, base));
        if (!resolved.get() || std::strchr(resolved.get(), '#')) return {};
        std::string scanned = resolved.get();
        HTParts parts{};
        HTScanURL(scanned.data(), &parts);
        if (!parts.absolute && !parts.relative) return {};
        const std::string_view path(parts.absolute ? parts.absolute : parts.relative);
        const std::string_view segment(sample);
        const bool last = path.data() + path.size() == scanned.data() + scanned.size() &&
                          path.size() >= segment.size() &&
                          path.substr(path.size() - segment.size()) == segment &&
                          (path.size() == segment.size() || path[path.size() - segment.size() - 1] == '/');
        if (!last) return {};
        const HTHeapString visited(visitKey(resolved.get()));
        return visited.get() ? visited.get() : "";
    }

    bool prepare(const char* text) {
        if (known && base == text) return usable;
        base = text;
        known = true;
        const std::string one = keyOf("x", text), two = keyOf("Yz_", text);
        usable = one.size() > 1 && one.back() == 'x' && two == one.substr(0, one.size() - 1) + "Yz_";
        if (usable) key.assign(one, 0, one.size() - 1);
        return usable;
    }
};

}  // namespace

int vl_url_visited_from(const char* href, const char* base) {
    if (!href) return 0;
    if (!base) base = "";
    static SegmentKeys keys;
    if (isPlainSegment(href) && keys.prepare(base)) {
        const std::size_t prefix = keys.key.size();
        keys.key += href;
        const int visited = vl_history_contains(keys.key.c_str());
        keys.key.resize(prefix);
        return visited;
    }
    const HTHeapString url(vl_url_canonical(href, base));
    return vl_url_visited(url.get());
}

int vl_history_mark_visited(const char* url) {
    const HTHeapString canonical(visitKey(url));
    if (!vl_history_contains(canonical.get()))
        vl_history_insert(vl_history_hash(canonical.get()), canonical.get());
    return 1;
}

int vl_history_clear_table() {
    for (vl_gh_bucket& bucket : vl_history_table) {
        vl_gh_node* node = bucket.first;
        while (node) {
            vl_gh_node* next = node->next;
            if (node->cache_record) {
                // The cache must not keep a slot for a record that goes away.
                if (node->cache_record->image) vl_uncache_cd(node->cache_record);
                std::free(node->cache_record);
            }
            std::free(node->url);
            std::free(node);
            node = next;
        }
        bucket = {nullptr, 0};
    }
    storedLengths.reset();
    return 1;
}

int vl_clear_global_history() {
    vl_image_cache_purge_all();
    return vl_history_clear_table();
}

int vl_global_history_open() {
    historyPath = vl_home_file_path(vl_resources.globalHistoryFile);
    vl_history_clear_table();
    lastProblem.clear();
    unreadablePath.clear();
    if (!historyPath.empty()) vl_global_history_load(historyPath.c_str());
    return 1;
}

int vl_global_history_load(const char* path) {
    lastProblem.clear();
    unreadablePath.clear();
    File file(std::fopen(path, "r"));
    if (!file) {
        if (errno == ENOENT) return 1;  // the first run has no history yet
        report(path,
               std::string("cannot read the global history file ") + path + ": " + std::strerror(errno));
        return 0;
    }
    char line[2048];
    if (!readPiece(file.get(), line) || line[0] == '\0' ||
        std::strncmp(line, vl_history_magic, std::strlen(vl_history_magic)) != 0) {
        if (std::ferror(file.get()))
            report(path, std::string("cannot read the global history file ") + path);
        else
            report(path, std::string("the global history file ") + path + " is not in the history format");
        return 0;
    }
    if (!readPiece(file.get(), line) || line[0] == '\0') return 1;
    while (readPiece(file.get(), line) && line[0] != '\0') {
        // A line without a word (a blank line in an edited file) is passed over,
        // so it never costs the entries after it.
        const std::string url = firstWord(line);
        if (!url.empty()) vl_history_insert(vl_history_hash(url.c_str()), url.c_str());
    }
    if (std::ferror(file.get())) {
        report(path, std::string("cannot read all of the global history file ") + path);
        return 0;
    }
    return 1;
}

int vl_global_history_save() {
    if (historyPath.empty()) return 0;
    const std::time_t now = std::time(nullptr);
    char date[64] = "";
    ctime_r(&now, date);
    if (char* newline = std::strchr(date, '\n')) *newline = '\0';

    std::string text = std::string(vl_history_magic) + "\n" + "Global" + "\n";
    for (const vl_gh_bucket& bucket : vl_history_table)
        for (const vl_gh_node* node = bucket.first; node; node = node->next)
            text.append(node->url).append(" ").append(date).append("\n");
    if (unreadablePath == historyPath) {
        // What could not be read may still matter to its owner: it is kept as
        // "<file>.bad" rather than written over.
        if (!platform::keepFileAside(historyPath)) return 0;
        unreadablePath.clear();
    }
    return platform::replaceFileAtomically(historyPath, text) ? 1 : 0;
}

const char* vl_global_history_path() { return historyPath.empty() ? nullptr : historyPath.c_str(); }

const char* vl_global_history_problem() { return lastProblem.empty() ? nullptr : lastProblem.c_str(); }
