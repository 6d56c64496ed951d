/*
 * Keeps the user's own annotations on URLs as numbered HTML files in one directory, with a LOG
 * file that ties URLs to annotation ids. vl_init_personal_annotations works out the directory and
 * loads the log into an in-memory hash table; lookups by URL or id go through that table, while
 * titles and texts are read from the files when asked for. Creating or deleting an annotation
 * changes its file and the table but not the log, so vl_write_pan_log must follow for the change
 * to last. With no home directory the paths stay empty and the writing functions return 0.
 */
#include "app/history/vl_personal_annotations.h"

#include "app/history/vl_global_history.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "access/HTParse.h"
#include "platform/Platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

vl_pan_bucket vl_pan_table[vl_pan_bucket_count];

namespace {

std::string panDirectory;  // empty: no home directory, nothing is kept
std::string logPath;
std::string foreignLogPath;  // a log not in the log format: kept as "LOG.bad", not written over
std::string failedPath;      // the file the last failed write was for
// The highest id read from the log or given out since start-up. Deleting does not lower it, so an
// id is not handed out twice in one run.
int largestId = 0;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// One whole line, its newline kept; false at the end of the file.
bool readLine(FILE* file, std::string& line) {
    line.clear();
    // An int, so that EOF stays distinct from a byte of value 0xFF.
    int c;
    while ((c = std::getc(file)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') return true;
    }
    // A last line without a newline still counts as a line; only a read that got no byte at all
    // reports the end.
    return !line.empty();
}

// The line from `from` up to its first "<" (or its end, the newline left out).
std::string textUntilTag(const std::string& line, size_t from) {
    if (from >= line.size()) return {};
    const size_t end = line.find_first_of("<\n", from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

const char* orDefault(const char* text, const char* fallback) { return text && *text ? text : fallback; }

// "file://localhost" and the path, with what would end the href or change what
// the path says escaped.
std::string fileUrl(const std::string& path) {
    // '%' is among the escaped bytes, so a directory whose name really holds "%41" does not turn
    // into "A" when vl_pan_own_annotation_id decodes the URL.
    static constexpr HTEscapeRule kPathRule = {.kept = HTByteRange(0x21, 0x7E, "\"%<>#?&")};
    return "file://localhost" + HTEscaped(path, kPathRule);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes "%XX" in a single pass, so "%2541" becomes "%41" and not "A". A '%' without two hex
// digits after it stays as it is.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Remembers `path` as the file whose write failed, errno kept; 0.
int failedFor(const std::string& path) {
    const int error = errno;
    failedPath = path;
    errno = error;
    return 0;
}

// Writes `text` over `path`; a failure is remembered.
bool replaceOrRemember(const std::string& path, const std::string& text) {
    return platform::replaceFileAtomically(path, text) || failedFor(path);
}

// The id of a file name "PAN-<digits>.html", else 0.
int idOfFileName(const std::string& name) {
    if (name.rfind("PAN-", 0) != 0) return 0;
    const size_t dot = name.find('.', 4);
    if (dot == std::string::npos || dot == 4 || name.compare(dot, std::string::npos, ".html") != 0) return 0;
    long id = 0;
    for (size_t i = 4; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        id = id * 10 + (name[i] - '0');
        // Checked after each digit, so a long run of digits ends here before the number can
        // overflow. vl_read_pan_log accepts ids up to the same limit.
        if (id > 1000000000L) return 0;
    }
    return static_cast<int>(id);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int vl_pan_hash(const char* url) { return vl_url_hash(url, vl_pan_bucket_count); }

void vl_pan_clear_table() {
    for (vl_pan_bucket& bucket : vl_pan_table) {
        while (vl_pan_entry* entry = bucket.first) {
            bucket.first = entry->next;
            delete entry;
        }
        bucket.count = 0;
    }
}

// Puts the entry at the head of its chain without looking for one with the same URL; callers that
// want one entry per URL call vl_pan_find_entry first. The bucket must come from vl_pan_hash, or
// vl_pan_find_entry will look in another chain.
vl_pan_entry* vl_pan_new_entry(int bucket, const char* url) {
    if (bucket < 0 || bucket >= vl_pan_bucket_count) bucket = 0;
    auto* entry = new vl_pan_entry{url ? url : "", {}, vl_pan_table[bucket].first};
    vl_pan_table[bucket].first = entry;
    ++vl_pan_table[bucket].count;
    return entry;
}

vl_pan_entry* vl_pan_find_entry(const char* url) {
    const char* key = url ? url : "";
    for (vl_pan_entry* entry = vl_pan_table[vl_pan_hash(url)].first; entry; entry = entry->next)
        if (entry->url == key) return entry;
    return nullptr;
}

// An entry that already holds vl_pan_max_ids ids is left unchanged.
void vl_pan_entry_add_id(vl_pan_entry* entry, int id) {
    if (entry && entry->ids.size() < vl_pan_max_ids) entry->ids.push_back(id);
}

void vl_pan_entry_remove_id(vl_pan_entry* entry, int id) {
    if (!entry) return;
    for (auto it = entry->ids.begin(); it != entry->ids.end(); ++it)
        if (*it == id) {
            entry->ids.erase(it);
            return;
        }
}

// Searches the whole table, since the buckets are chosen by URL and say nothing about ids. *index
// is set only when the id is found.
vl_pan_entry* vl_pan_find_id(int id, int* index) {
    for (vl_pan_bucket& bucket : vl_pan_table)
        for (vl_pan_entry* entry = bucket.first; entry; entry = entry->next)
            for (size_t i = 0; i < entry->ids.size(); ++i)
                if (entry->ids[i] == id) {
                    if (index) *index = static_cast<int>(i);
                    return entry;
                }
    return nullptr;
}

const std::string& vl_pan_directory() { return panDirectory; }
const std::string& vl_pan_log_path() { return logPath; }
const std::string& vl_pan_failed_path() { return failedPath; }
int vl_pan_largest_id() { return largestId; }

std::string vl_pan_file_path(int id) { return panDirectory + "/PAN-" + std::to_string(id) + ".html"; }

// The order matters: the table, largestId and foreignLogPath are reset before the log is read,
// because vl_read_pan_log adds to the first two and may set the third.
int vl_init_personal_annotations() {
    vl_pan_clear_table();
    largestId = 0;
    foreignLogPath.clear();
    panDirectory = vl_home_file_path(vl_resources.personalAnnotationDirectory);
    logPath = panDirectory.empty() ? std::string() : panDirectory + "/LOG";
    if (!logPath.empty()) vl_read_pan_log(logPath.c_str());
    return 1;
}

// Adds the log's entries to the table without clearing it. The first line must begin with the
// magic, the second is skipped, and the rest hold a URL and its ids separated by spaces. A missing
// or empty log simply adds nothing.
void vl_read_pan_log(const char* path) {
    File file(path ? std::fopen(path, "r") : nullptr);
    if (!file) return;
    std::string line;
    if (!readLine(file.get(), line) || line[0] == '\0' ||
        line.compare(0, std::strlen(vl_pan_log_magic), vl_pan_log_magic) != 0) {
        if (!line.empty()) {
            // Makes the next vl_write_pan_log move this file aside before it writes a log of its
            // own.
            foreignLogPath = path;
            std::fprintf(stderr,
                         "Varlin: the annotation log %s is not in the log format; starting with no "
                         "personal annotations (the file is kept as %s).\n",
                         path, platform::asideName(path).c_str());
        }
        return;
    }
    if (!readLine(file.get(), line) || line[0] == '\0') return;
    while (readLine(file.get(), line) && line[0] != '\0') {
        size_t pos = line.find_first_not_of(' ');
        if (pos == std::string::npos) continue;
        size_t end = line.find_first_of(" \n", pos);
        const std::string url = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (url.empty()) continue;  // a blank line costs nothing after it
        vl_pan_entry* entry = vl_pan_new_entry(vl_pan_hash(url.c_str()), url.c_str());
        while (end != std::string::npos && (pos = line.find_first_not_of(' ', end)) != std::string::npos) {
            end = line.find(' ', pos);
            const long id = std::strtol(line.c_str() + pos, nullptr, 10);
            if (id > 0 && id <= 1000000000L) {
                vl_pan_entry_add_id(entry, static_cast<int>(id));
                if (id > largestId) largestId = static_cast<int>(id);
            }
        }
    }
}

bool vl_ensure_pan_directory() {
    if (panDirectory.empty()) return false;
    struct stat info {};
    if (stat(panDirectory.c_str(), &info) == 0) {
        // stat succeeded and so left no errno of its own; this gives the caller a reason to
        // report.
        if (!S_ISDIR(info.st_mode)) errno = ENOTDIR;
        return S_ISDIR(info.st_mode);
    }
    // Readable by the owner only. EEXIST counts as success because the directory may have appeared
    // since the stat.
    return mkdir(panDirectory.c_str(), 0700) == 0 || errno == EEXIST;
}

// Rewrites the whole log from the table. The directory is ensured first, since a first annotation
// may find none.
int vl_write_pan_log() {
    if (logPath.empty()) return 0;
    if (!vl_ensure_pan_directory()) return failedFor(logPath);
    std::string text = std::string(vl_pan_log_magic) + "\nPersonal\n";
    for (const vl_pan_bucket& bucket : vl_pan_table)
        for (const vl_pan_entry* entry = bucket.first; entry; entry = entry->next) {
            // Deleting an URL's last annotation leaves its entry in the table with no ids;
            // skipping it here drops the URL from the log.
            if (entry->ids.empty()) continue;
            text += entry->url;
            for (int id : entry->ids) text.append(" ").append(std::to_string(id));
            text += '\n';
        }
    // Must come before the replacement below. If the old file cannot be kept, nothing is written
    // and foreignLogPath stays set, so the next call tries again.
    if (foreignLogPath == logPath) {
        // A file of another form in the log's place may matter to its owner.
        if (!platform::keepFileAside(logPath)) return failedFor(logPath);
        foreignLogPath.clear();
    }
    return replaceOrRemember(logPath, text) ? 1 : 0;
}

// The line order is a contract with vl_personal_annotations_html and vl_read_personal_annotation,
// which find the fields by counting: magic, title, heading, author, date, rule, "<pre>", then the
// text. A field added or moved here has to be followed there.
int vl_write_pan_file(int id, const char* title, const char* author, const char* text) {
    if (panDirectory.empty() || id <= 0) return 0;
    if (!vl_ensure_pan_directory()) return failedFor(vl_pan_file_path(id));
    const std::time_t now = std::time(nullptr);
    char date[64] = "";
    ctime_r(&now, date);
    // ctime_r ends its text with a newline, which would push the closing tag onto a line of its
    // own and shift the lines the readers count.
    if (char* newline = std::strchr(date, '\n')) *newline = '\0';
    const std::string titleText = title ? title : "";
    std::string file = std::string(vl_pan_file_magic) + "\n";
    file += "<title>" + titleText + "</title>\n";
    file += "<h1>" + titleText + "</h1>\n";
    file += std::string("<address>") + (author ? author : "") + "</address>\n";
    file += std::string("<address>") + date + "</address>\n";
    file += std::string(38, '_') + "\n";
    file += "<pre>\n";
    // No closing "</pre>" is written, so the text runs to the end of the file and reads back
    // without a trailer to strip.
    if (text) file += text;
    return replaceOrRemember(vl_pan_file_path(id), file) ? 1 : 0;
}

int vl_new_personal_annotation(const char* url, const char* title, const char* author, const char* text) {
    if (panDirectory.empty()) return 0;
    int id = largestId + 1;
    // A file left by a run that ended before writing its log is never written over.
    struct stat info {};
    while (lstat(vl_pan_file_path(id).c_str(), &info) == 0) ++id;
    if (!vl_write_pan_file(id, orDefault(title, "Annotation with no title"),
                           orDefault(author, "No author name"), text))
        return 0;
    // Moved up only once the file is written, so a failed attempt uses up no id and leaves the
    // table untouched.
    largestId = id;
    vl_pan_entry* entry = vl_pan_find_entry(url);
    if (!entry) entry = vl_pan_new_entry(vl_pan_hash(url), url);
    vl_pan_entry_add_id(entry, id);
    return 1;
}

// Replaces the file under the same id, with the current time as its date. The table and the log
// need no change, as the URL and id stay the same.
int vl_modify_personal_annotation(int id, const char* title, const char* author, const char* text) {
    return vl_write_pan_file(id, orDefault(title, "Annotation with no title"),
                             orDefault(author, "No author name"), text);
}

// Returns 1 when either the table or the directory knew the id, so an id whose file is already
// gone can still be cleared from the table.
int vl_delete_personal_annotation(int id) {
    vl_pan_entry* entry = vl_pan_find_id(id);
    if (entry) vl_pan_entry_remove_id(entry, id);
    const bool removed = id > 0 && !panDirectory.empty() && std::remove(vl_pan_file_path(id).c_str()) == 0;
    return entry || removed ? 1 : 0;
}

int vl_is_personal_annotation(const char* text) {
    return text && std::strncmp(text, vl_pan_file_magic, std::strlen(vl_pan_file_magic)) == 0 ? 1 : 0;
}

// Returns a heap string for the caller to free, or null when no annotation could be listed. Files
// that do not open or lack the magic line are passed over.
char* vl_personal_annotations_html(const char* url) {
    const vl_pan_entry* entry = vl_pan_find_entry(url);
    if (!entry || entry->ids.empty()) return nullptr;
    std::string html = "<h2>Personal Annotations</h2>\n<ul>\n";
    int listed = 0;
    std::string line;
    for (int id : entry->ids) {
        const std::string path = vl_pan_file_path(id);
        File file(std::fopen(path.c_str(), "r"));
        if (!file) continue;
        if (!readLine(file.get(), line) || !vl_is_personal_annotation(line.c_str())) continue;
        // 7 is the length of "<title>", and the 9 below that of "<address>".
        std::string title = readLine(file.get(), line) ? textUntilTag(line, 7) : std::string();
        std::string date;
        // The three reads pass the heading and the author and stop at the date line; a file that
        // ends sooner gives an empty date.
        if (readLine(file.get(), line) && readLine(file.get(), line) && readLine(file.get(), line))
            date = textUntilTag(line, 9);
        html += "<li> <a href=\"" + fileUrl(path) + "\">" + title + "</a>  (" + date + ")\n";
        ++listed;
    }
    if (listed == 0) return nullptr;
    html += "</ul>\n";
    return strdup(html.c_str());
}

int vl_pan_own_annotation_id(const char* url) {
    if (!url || panDirectory.empty()) return 0;
    const std::string text = url;
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return 0;
    std::string scheme = text.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "file" || text.compare(colon + 1, 2, "//") != 0) return 0;
    const size_t hostStart = colon + 3;
    const size_t slash = text.find('/', hostStart);
    if (slash == std::string::npos) return 0;
    std::string host = text.substr(hostStart, slash - hostStart);
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!host.empty() && host != "localhost") return 0;
    std::string rest = text.substr(slash);
    // Tested before decoding, so a real query or fragment is refused while an escaped "%3F"
    // remains part of the path.
    if (rest.find_first_of("?#") != std::string::npos) return 0;
    const std::string path = unescape(rest);
    // A decoded "%00" would cut the path short in the c_str() calls below, and the file checked
    // would not be the one named.
    if (path.find('\0') != std::string::npos) return 0;
    const size_t last = path.rfind('/');
    const int id = idOfFileName(path.substr(last + 1));
    if (id <= 0) return 0;
    // The file must be a plain file in the annotation directory itself: its
    // folder is compared with the directory by device and inode, so another
    // spelling of the same folder counts and a look-alike elsewhere does not.
    struct stat folder {
    }, own{}, file{};
    const std::string folderPath = last == 0 ? std::string("/") : path.substr(0, last);
    if (stat(folderPath.c_str(), &folder) != 0 || stat(panDirectory.c_str(), &own) != 0 ||
        !sameFile(folder, own))
        return 0;
    // lstat does not follow a link, so a symbolic link named like an annotation is refused.
    if (lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return 0;
    return id;
}

// contents is reset first, so a failure leaves it at its defaults. A file that opens but lacks the
// magic line still gives 1, with id and path set and has_texts left unset.
int vl_read_personal_annotation(const char* url, vl_pan_contents& contents) {
    contents = vl_pan_contents{};
    const int id = vl_pan_own_annotation_id(url);
    if (id <= 0) return 0;
    const std::string path = vl_pan_file_path(id);
    File file(std::fopen(path.c_str(), "r"));
    if (!file) return 0;
    std::string line;
    if (readLine(file.get(), line) && vl_is_personal_annotation(line.c_str())) {
        contents.has_texts = true;
        if (readLine(file.get(), line)) contents.title = textUntilTag(line, 7);
        if (readLine(file.get(), line) && readLine(file.get(), line)) contents.author = textUntilTag(line, 9);
        // Passes the date, the rule and the "<pre>" line, so that the text starts with the next
        // one.
        for (int i = 0; i < 3; ++i) readLine(file.get(), line);
        while (readLine(file.get(), line) && line[0] != '\0') contents.text += line;
    }
    contents.id = id;
    contents.path = path;
    return 1;
}
