/*
 * Keeps the hotlist as a tree of doubly linked items under vl_hot_root_list, reads it from disk
 * and writes it back as HTML. vl_hot_init comes first: it has vl_hot_read_file choose the file and
 * its format, the readers build the tree through vl_hot_append, and a default root stands in when
 * nothing usable was found. vl_hot_save turns the tree into text and replaces the file. A failed
 * read leaves the file's name in unreadableFile, which tells the next save whether to move that
 * file aside before writing.
 */
#include "app/history/vl_hotlist.h"

#include "app/vl_memory.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/vl_url.h"
#include "access/HTML.h"
#include "htmlwidget/core/HTMLParse.h"
#include "platform/Platform.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

vl_hot_root* vl_hot_root_list = nullptr;

namespace {

// Why the last vl_hot_read_file failed; it stays empty when there was simply no file or nothing in
// it to keep.
std::string readProblem;
std::string unreadableFile;  // a hotlist file that could not be read: kept, never written over

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct MarkListFree {
    void operator()(mark_up* list) const { FreeMarkList(list); }
};
using MarkList = std::unique_ptr<mark_up, MarkListFree>;

// Null is turned into an empty string before cleaning, so vl_hot_new_entry may be given a null
// url.
char* cleanCopy(const char* text) { return vl_clean_title(vl_copy(text ? text : "", "vl_hotlist")); }

// A cleaned heap copy of text with one trailing newline cut.
char* cleanCopyCut(const std::string& text) {
    std::string cut = text;
    if (!cut.empty() && cut.back() == '\n') cut.pop_back();
    return vl_clean_title(vl_copy(cut, "vl_hotlist"));
}

// The records come from vl_malloc as raw memory, so the links and strings need their defaults
// before anything reads them. For a root this sets the item part only; vl_hot_new_root fills in
// the path.
void initNode(vl_hotlist_item* node, vl_hot_kind kind) {
    *node = vl_hotlist_item{};
    node->kind = kind;
}

// One line with its newline (if any); false at the end of the file or on an error.
bool readLine(FILE* file, std::string& line) {
    // Reading by character lets a line have any length and hold NUL bytes, which callers look for
    // in line[0]. A last line without a newline still counts: false means that not one byte was
    // read.
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line.empty();
}

std::string upToNewline(const std::string& line) { return line.substr(0, line.find('\n')); }

// Whether the text holds a TITLE mark (in any case).
bool hasTitleMark(const std::string& text) {
    // Spelled in lower case because the comparison lowers only the characters of the text.
    static const std::string mark = "<title";
    return std::search(text.begin(), text.end(), mark.begin(), mark.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != text.end();
}

// The whole file from its start, whatever was read from it before.
std::string readWhole(FILE* file) {
    std::string text;
    // rewind also clears the stream's error flag, so a ferror test afterwards speaks of this read
    // alone.
    std::rewind(file);
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

}  // namespace

// A null title becomes "Unnamed", while an empty one stays empty. The node belongs to the caller
// until it is linked into a list.
vl_hotlist_item* vl_hot_new_entry(const char* title, const char* url) {
    auto* node = static_cast<vl_hotlist_item*>(vl_malloc(sizeof(vl_hotlist_item), "vl_hot_new_entry"));
    initNode(node, vl_hot_kind::entry);
    node->title = cleanCopy(title ? title : "Unnamed");
    node->url = cleanCopy(url);
    return node;
}

vl_hotlist_item* vl_hot_new_list(const char* name) {
    auto* node = static_cast<vl_hotlist_item*>(vl_malloc(sizeof(vl_hotlist_item), "vl_hot_new_list"));
    initNode(node, vl_hot_kind::list);
    node->title = cleanCopy(name ? name : "Unnamed");
    return node;
}

// Releases the node and everything below it without detaching it: a node still linked in a list
// has to be unlinked first, or its neighbours and its list keep pointers to freed memory.
void vl_hot_free_item(vl_hotlist_item* node) {
    if (!node) return;
    // Iterative, so that a deeply nested file costs no stack: every member of a
    // list being released is moved onto the work list.
    std::vector<vl_hotlist_item*> work{node};
    while (!work.empty()) {
        vl_hotlist_item* item = work.back();
        work.pop_back();
        // The members are queued before the item is freed, since their chain starts in
        // item->first. Entries have a null first and queue nothing.
        for (vl_hotlist_item* member = item->first; member; member = member->next) work.push_back(member);
        std::free(item->title);
        std::free(item->url);
        std::free(item);
    }
}

// Positions count from 1 and continue from the last member's number, not from the number of
// members: if 2 of 1, 2, 3 was unlinked without renumbering, the next node appended gets 4.
void vl_hot_append(vl_hotlist_item* list, vl_hotlist_item* node) {
    node->parent = list;
    node->prev = list->last;
    node->next = nullptr;
    node->position = list->last ? list->last->position + 1 : 1;
    if (list->last)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
}

// The node itself stays with the caller, but a list loses its members, which are freed here;
// whoever wants to keep them has to copy the list beforehand. The siblings' positions are not
// touched, so a gap remains until vl_hot_renumber runs.
void vl_hot_unlink(vl_hotlist_item* list, vl_hotlist_item* node) {
    if (node->prev)
        node->prev->next = node->next;
    else if (list->first == node)
        list->first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else if (list->last == node)
        list->last = node->prev;
    node->prev = node->next = nullptr;
    if (node->kind == vl_hot_kind::list) {
        for (vl_hotlist_item* member = node->first; member;) {
            // The next pointer is saved first because the member is gone after vl_hot_free_item.
            vl_hotlist_item* next = member->next;
            member->prev = member->next = nullptr;
            vl_hot_free_item(member);
            member = next;
        }
        node->first = node->last = nullptr;
    }
}

void vl_hot_renumber(vl_hotlist_item* list) {
    int position = 0;
    for (vl_hotlist_item* member = list->first; member; member = member->next) member->position = ++position;
}

// Puts node in front of the member that now has this position. With members 1, 2, 3 and position
// 2, the node goes before the old 2 and renumbering gives 1 to 4. A position that no member has,
// such as 0 or one past the end, appends instead.
void vl_hot_insert_at(vl_hotlist_item* list, vl_hotlist_item* node, int position) {
    vl_hotlist_item* before = position > 0 ? vl_hot_member_at(list, position) : nullptr;
    if (!before) {
        vl_hot_append(list, node);
        return;
    }
    node->parent = list;
    node->next = before;
    node->prev = before->prev;
    if (before->prev)
        before->prev->next = node;
    else
        list->first = node;
    before->prev = node;
    vl_hot_renumber(list);
}

// Compares the stored numbers rather than counting nodes, so the answer is the n-th member only
// while the list is numbered without gaps.
vl_hotlist_item* vl_hot_member_at(const vl_hotlist_item* list, int position) {
    if (!list || position <= 0) return nullptr;
    for (vl_hotlist_item* member = list->first; member; member = member->next)
        if (member->position == position) return member;
    return nullptr;
}

// Climbs the parent links from node, so a list counts as inside itself and nesting depth does not
// matter; a null node gives 0.
int vl_hot_is_inside(const vl_hotlist_item* list, const vl_hotlist_item* node) {
    for (const vl_hotlist_item* at = node; at; at = at->parent)
        if (at == list) return 1;
    return 0;
}

// The copy has its own nodes and strings and no parent. Copying a root gives a plain list without
// a path.
vl_hotlist_item* vl_hot_copy_list(const vl_hotlist_item* list) {
    // A missing name is passed as an empty string, since null would turn it into "Unnamed".
    vl_hotlist_item* copy = vl_hot_new_list(list->title ? list->title : "");
    // Pairs of (source list, its copy), walked without recursion.
    std::vector<std::pair<const vl_hotlist_item*, vl_hotlist_item*>> work{{list, copy}};
    while (!work.empty()) {
        const auto [from, to] = work.back();
        work.pop_back();
        for (const vl_hotlist_item* member = from->first; member; member = member->next) {
            if (member->kind == vl_hot_kind::entry) {
                vl_hot_append(to, vl_hot_new_entry(member->title, member->url));
            } else {
                vl_hotlist_item* sub = vl_hot_new_list(member->title ? member->title : "");
                vl_hot_append(to, sub);
                // The sub-list is already linked and gets its members in a later round. Order is
                // kept because all members of one list are appended in a single pass, whatever
                // list is taken next.
                work.emplace_back(member, sub);
            }
        }
    }
    return copy;
}

// Collects names from the list upward and writes them in reverse. The root has no parent and is
// left out: "C" inside "Work" inside the root gives "/Work/C", and the root itself gives "/". The
// result is a new string.
char* vl_hot_list_path(const vl_hotlist_item* list) {
    std::vector<const char*> names;
    for (const vl_hotlist_item* at = list; at && at->parent; at = at->parent)
        names.push_back(at->title ? at->title : "");
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) path.append("/").append(*name);
    return vl_copy(path.empty() ? std::string("/") : path, "vl_hot_list_path");
}

namespace {
// A single slot: setting a listener replaces the earlier one, and null turns the notice off. Only
// vl_hot_add calls it, so reading a file, which appends directly, reports nothing.
void (*addedListener)(vl_hotlist_item* list, vl_hotlist_item* node) = nullptr;
}  // namespace

void vl_hot_set_added_listener(void (*added)(vl_hotlist_item* list, vl_hotlist_item* node)) {
    addedListener = added;
}

int vl_hot_add(vl_hotlist_item* list, int is_list, const char* title, const char* url, int position) {
    // A title or a URL alone is enough; with neither, nothing is created and the listener stays
    // silent.
    if ((!title || !*title) && (!url || !*url)) return 0;
    vl_hotlist_item* node = is_list ? vl_hot_new_list(title) : vl_hot_new_entry(title, url);
    if (position)
        vl_hot_insert_at(list, node, position);
    else
        vl_hot_append(list, node);
    // Called last, so the listener finds the node linked and numbered.
    if (addedListener) addedListener(list, node);
    return 1;
}

// Takes over path, which vl_hot_free_root later frees, so it must be a heap string; name is
// copied. A null name leaves the title null for the reader to fill in.
vl_hot_root* vl_hot_new_root(char* path, const char* name) {
    auto* root = static_cast<vl_hot_root*>(vl_malloc(sizeof(vl_hot_root), "vl_hot_new_root"));
    initNode(root, vl_hot_kind::list);
    root->title = name ? vl_copy(name, "vl_hot_new_root") : nullptr;
    root->path = path;
    return root;
}

// A root needs its own release because vl_hot_free_item knows nothing of the path.
void vl_hot_free_root(vl_hot_root* root) {
    if (!root) return;
    for (vl_hotlist_item* member = root->first; member;) {
        vl_hotlist_item* next = member->next;
        vl_hot_free_item(member);
        member = next;
    }
    std::free(root->title);
    std::free(root->path);
    std::free(root);
}

int vl_has_nonblank(const char* text) {
    if (!text) return 0;
    // The cast matters: isspace is undefined for negative values, which bytes above 127 become
    // where char is signed.
    for (; *text; ++text)
        if (!std::isspace(static_cast<unsigned char>(*text))) return 1;
    return 0;
}

namespace {

// What the readers remember between marks.
struct Remembered {
    std::string text;
    bool hasText = false;
    std::string href;
    std::string title;
    bool hasTitle = false;

    void clear() { *this = Remembered{}; }
    // Text seen before the anchor is dropped, so that the entry is named by what stands inside it.
    // A missing HREF becomes an empty string.
    void takeAnchor(const mark_up* mark) {
        text.clear();
        hasText = false;
        HTHeapString h(MarkAttributeValue(mark->start(), "a", "href"));
        HTHeapString t(MarkAttributeValue(mark->start(), "a", "title"));
        href = h ? h.get() : "";
        hasTitle = static_cast<bool>(t);
        title = t ? t.get() : "";
    }
    void seeText(const mark_up* mark) {
        // Blank text, such as the line breaks between marks, must not replace a name already seen.
        if (vl_has_nonblank(mark->text())) {
            text = mark->text();
            hasText = true;
        }
    }
    // The entry an A end mark makes; cut: one trailing newline is cut from its title.
    vl_hotlist_item* entry(bool cut) const {
        // The anchor's TITLE attribute wins over its text, even when the attribute is empty;
        // "Unnamed" is used when there is neither.
        const std::string& name = hasTitle ? title : hasText ? text : std::string("Unnamed");
        HTHeapString cleaned(cut ? cleanCopyCut(name) : cleanCopy(name.c_str()));
        return vl_hot_new_entry(cleaned.get(), href.c_str());
    }
};

bool isStart(const mark_up* mark, int type) { return mark->type == type && !mark->end_tag_flag; }
bool isEnd(const mark_up* mark, int type) { return mark->type == type && mark->end_tag_flag; }

}  // namespace

// Every link lands in list itself; the result is the last TITLE text.
char* vl_read_flat_hotlist(vl_hotlist_item* list, const mark_up* marks) {
    Remembered seen;
    char* result = nullptr;
    for (const mark_up* mark = marks; mark; mark = mark->next()) {
        if (mark->type == MarkText) {
            seen.seeText(mark);
        } else if (isEnd(mark, MarkTitle) && seen.hasText) {
            // A later TITLE replaces an earlier one, so the earlier copy is freed first. The
            // caller owns the string returned.
            std::free(result);
            result = cleanCopy(seen.text.c_str());
        } else if (isStart(mark, MarkAnchor)) {
            seen.takeAnchor(mark);
        } else if (isEnd(mark, MarkAnchor)) {
            vl_hot_append(list, seen.entry(false));
            seen.clear();
        }
    }
    return result;
}

// Reads list's members from cursor on, sub-lists for the UL marks, until the UL
// end that closes list (the cursor is left on it) or the end of the marks (the
// cursor becomes null). Nesting is kept on a stack of its own, not the call stack.
void vl_read_nested_hotlist(vl_hotlist_item* list, const mark_up*& cursor) {
    // Each open list remembers its own text and anchor, so marks inside a sub-list do not disturb
    // what was seen in the list around it.
    struct Level {
        vl_hotlist_item* list;
        Remembered seen;
    };
    std::vector<Level> levels{{list, {}}};
    for (; cursor; cursor = cursor->next()) {
        Level& level = levels.back();
        const mark_up* mark = cursor;
        if (mark->type == MarkText) {
            level.seen.seeText(mark);
        } else if (isStart(mark, MarkAnchor)) {
            level.seen.takeAnchor(mark);
        } else if (isEnd(mark, MarkAnchor)) {
            vl_hot_append(level.list, level.seen.entry(true));
            level.seen.clear();
        } else if (isStart(mark, MarkUnorderedList)) {
            // A sub-list is named by the last text before its UL mark. The writer puts a newline
            // between the two, which is the one cut here: "Work\n" gives "Work".
            HTHeapString name(cleanCopyCut(level.seen.hasText ? level.seen.text : std::string("Unnamed")));
            vl_hotlist_item* sub = vl_hot_new_list(name.get());
            vl_hot_append(level.list, sub);
            // Without this, a second UL with no text of its own would take the first one's name
            // instead of "Unnamed".
            level.seen.text.clear();
            level.seen.hasText = false;
            // This has to be the last use of the level in this round, because push_back may move
            // the vector's elements and leave the reference dangling.
            levels.push_back({sub, {}});
        } else if (isEnd(mark, MarkUnorderedList)) {
            if (levels.size() == 1) return;
            levels.pop_back();
        }
    }
}

char* vl_read_hotlist_text(vl_hotlist_item* list, const char* text) {
    MarkList marks(HTMLParseMarkup(nullptr, text));
    // The first pass only picks the reader. An anchor outside every UL, or a second UL at the top
    // level, means an ordinary page whose links are gathered flat; a single outer UL means a
    // nested hotlist. A UL inside another only raises the depth.
    int depth = 0;
    bool sawList = false, flat = false;
    for (const mark_up* mark = marks.get(); mark && !flat; mark = mark->next()) {
        if (mark->type == MarkAnchor && depth == 0) {
            flat = true;
        } else if (isStart(mark, MarkUnorderedList)) {
            if (depth == 0 && sawList)
                flat = true;
            else
                ++depth;
            sawList = true;
        } else if (isEnd(mark, MarkUnorderedList)) {
            --depth;
        }
    }
    if (flat) return vl_read_flat_hotlist(list, marks.get());

    const mark_up* cursor = marks.get();
    std::string lastText;
    bool hasText = false;
    // The last non-blank text before the first UL becomes the title. In saved text the root's name
    // follows the TITLE element, so a root named "Default" is read back as "Default" and not as
    // "Hotlist from ...".
    for (; cursor && cursor->type != MarkUnorderedList; cursor = cursor->next())
        if (cursor->type == MarkText && vl_has_nonblank(cursor->text())) {
            lastText = cursor->text();
            hasText = true;
        }
    char* result = hasText ? cleanCopyCut(lastText) : nullptr;
    if (cursor) {
        // Steps past the opening UL, which the nested reader would otherwise take for the start of
        // a sub-list.
        cursor = cursor->next();
        vl_read_nested_hotlist(list, cursor);
    }
    return result;
}

char* vl_read_hotlist_format2(vl_hotlist_item* list, FILE* file) {
    return vl_read_hotlist_text(list, readWhole(file).c_str());
}

const std::string& vl_hot_read_problem() { return readProblem; }

// Tries base + ".html" first and plain base only if that does not exist. Null means no usable
// hotlist; vl_hot_read_problem tells a failure from an absent or empty file.
vl_hot_root* vl_hot_read_file(const char* base) {
    readProblem.clear();
    std::string p = std::string(base) + ".html";
    std::string opened = p;
    File file(std::fopen(p.c_str(), "r"));
    if (!file && errno != ENOENT) {
        // An HTML file that is there but cannot be read is never passed over for
        // an older one: the next save would write over it.
        readProblem = "cannot read " + p + ": " + std::strerror(errno);
        unreadableFile = p;
        return nullptr;
    }
    if (!file) {
        opened = base;
        file.reset(std::fopen(base, "r"));
        if (!file) {
            if (errno != ENOENT) {
                readProblem = std::string("cannot read ") + base + ": " + std::strerror(errno);
                unreadableFile = base;
            }
            return nullptr;
        }
    }
    auto unusable = [&](const std::string& why) -> vl_hot_root* {
        readProblem = "the hotlist file " + opened + " " + why;
        unreadableFile = opened;
        return nullptr;
    };
    std::string line;
    // Indexing an empty std::string at 0 gives '\0', so this test holds for an empty line as well
    // as for one that starts with a NUL byte.
    if (!readLine(file.get(), line) || line[0] == '\0') {
        if (std::ferror(file.get())) return unusable("cannot be read");
        // An empty file holds no hotlist and nothing to keep.
        return line.empty() ? nullptr : unusable("does not begin with a hotlist line");
    }
    // The first line alone decides the format, not the file's name: with the format 1 magic the
    // rest is pairs of lines, otherwise the whole file is taken as HTML.
    if (line.compare(0, std::strlen(vl_hot_format1_magic), vl_hot_format1_magic) != 0) {
        const std::string text = readWhole(file.get());
        if (std::ferror(file.get())) return unusable("cannot be read");
        // HTML is text: a file holding NUL bytes is something else.
        if (text.find('\0') != std::string::npos) return unusable("is not a text file");
        if (!vl_has_nonblank(text.c_str())) return nullptr;  // nothing in it to keep
        // The root gets the ".html" path even when the text came from plain base, so a save writes
        // the new file and leaves the old one as it was.
        vl_hot_root* root = vl_hot_new_root(vl_copy(p, "vl_hot_read_file"), nullptr);
        root->title = vl_read_hotlist_text(root, text.c_str());
        // A text that is neither a hotlist written here nor a page with a title
        // or links is no hotlist at all; an empty list must not take its place.
        if (!root->first && text.find(vl_hot_format2_magic) == std::string::npos && !hasTitleMark(text)) {
            vl_hot_free_root(root);
            return unusable("holds no hotlist");
        }
        return root;
    }
    if (!readLine(file.get(), line) || line[0] == '\0' || line[0] == '\n')
        return unusable("has no hotlist name on its second line");
    std::fprintf(stderr, "Your hotlist file has been updated and is now saved as:\n%s\n", p.c_str());
    vl_hot_root* root = vl_hot_new_root(vl_copy(p, "vl_hot_read_file"), upToNewline(line).c_str());
    std::string urlLine, titleLine;
    // Each entry is two lines: the URL with a date after it, then the title. The first pair that
    // does not fit ends the reading, and the entries before it are kept.
    while (readLine(file.get(), urlLine) && urlLine[0] != '\0') {
        const std::string text = upToNewline(urlLine);
        const size_t start = text.find_first_not_of(' ');
        if (start == std::string::npos) break;
        const size_t space = text.find(' ', start);
        if (space == std::string::npos || space + 1 >= text.size()) break;  // no date after the URL
        // For " x.html Mon", start is 1 and space is 7, so the URL is the 6 characters "x.html";
        // the date is not kept.
        const std::string url = text.substr(start, space - start);
        if (!readLine(file.get(), titleLine) || titleLine[0] == '\0') break;
        const std::string title = upToNewline(titleLine);
        if (title.empty()) break;
        vl_hot_append(root, vl_hot_new_entry(title.c_str(), url.c_str()));
    }
    return root;
}

// May be called again: the old tree is freed first, so pointers into it are invalid afterwards. On
// return there is a root in every case.
int vl_hot_init() {
    unreadableFile.clear();
    vl_hot_free_root(vl_hot_root_list);
    vl_hot_root_list = nullptr;
    const std::string base = vl_home_file_path(vl_resources.defaultHotlistFile);
    if (!base.empty()) vl_hot_root_list = vl_hot_read_file(base.c_str());
    if (!readProblem.empty()) {
        // Only the file the next save would write over is moved aside.
        const std::string kept =
            unreadableFile == base + ".html" ? platform::asideName(unreadableFile) : unreadableFile;
        std::fprintf(stderr, "Varlin: %s; starting with an empty hotlist (the file is kept as %s).\n",
                     readProblem.c_str(), kept.c_str());
    }
    // Without a base name the path is an empty string, and vl_hot_save then refuses to write; the
    // hotlist works in memory only.
    if (!vl_hot_root_list)
        vl_hot_root_list =
            vl_hot_new_root(vl_copy(base.empty() ? std::string() : base + ".html", "vl_hot_init"), "Default");
    return 1;
}

int vl_hot_save() {
    vl_hot_root* root = vl_hot_root_list;
    // Returns 0 without touching the disk when there is no tree or no place to save it.
    if (!root || !root->path || !*root->path) return 0;
    const std::string path = root->path;
    if (!unreadableFile.empty()) {
        // What could not be read may still matter to its owner: it is kept as
        // "<file>.bad" rather than written over.
        if (unreadableFile == path && !platform::keepFileAside(path)) return 0;
        // Cleared once dealt with, or the next save would move aside the good file this one
        // writes. If moving it aside fails, the name stays set, so the next save tries again.
        unreadableFile.clear();
    }
    return platform::replaceFileAtomically(path, vl_hotlist_format2_text(root)) ? 1 : 0;
}

std::string vl_hot_escaped(const char* text, bool in_url) {
    if (!text) return {};
    // Inside the HREF value an entity would end the value once decoded; "%22" is
    // the same URL.
    return HTML_escape(text, {"&amp;", "&lt;", "&gt;", in_url ? "%22" : "&quot;"});
}

// Tries the configured name first, then the password entry of the login name, then that of the
// user id. An empty string is returned when none of them gives a name.
std::string vl_hot_author_name() {
    if (vl_resources.defaultAuthorName && *vl_resources.defaultAuthorName)
        return vl_resources.defaultAuthorName;
    const passwd* entry = nullptr;
    if (const char* login = getlogin()) entry = getpwnam(login);
    if (!entry) entry = getpwuid(getuid());
    if (!entry) return "";
    if (entry->pw_gecos && *entry->pw_gecos) {
        const std::string gecos = entry->pw_gecos;
        // The full name is the part before the first comma: "Some User,Room 4" gives "Some User".
        // If that part is empty, the account name below is used.
        const std::string full = gecos.substr(0, gecos.find(','));
        if (!full.empty()) return full;
    }
    return entry->pw_name ? entry->pw_name : "";
}

namespace {

void vl_write_escaped(const char* text, std::string& out, bool in_url = false) {
    out += vl_hot_escaped(text, in_url);
}

// One list with its members; sub-lists are written in place, with an explicit
// stack so that deep nesting costs no call stack.
void vl_write_hotlist_list(const vl_hotlist_item* list, std::string& out) {
    vl_write_escaped(list->title, out);
    out += "\n<UL>\n";
    // One element for each open UL: the member to be written next in that list. A null on top
    // means the list has run out, so its UL is closed; an empty list therefore still gets both
    // marks.
    std::vector<const vl_hotlist_item*> resume{list->first};
    while (!resume.empty()) {
        const vl_hotlist_item* member = resume.back();
        if (!member) {
            resume.pop_back();
            out += "</UL>\n";
            continue;
        }
        // Moved on before the member is written, so that after a sub-list is closed its parent
        // goes on with the following member.
        resume.back() = member->next;
        if (member->kind == vl_hot_kind::entry) {
            out += "<LI> <A HREF=\"";
            vl_write_escaped(member->url, out, true);
            out += "\"> ";
            vl_write_escaped(member->title, out);
            out += "</A>\n";
        } else {
            out += "<LI> ";
            vl_write_escaped(member->title, out);
            // The name and this newline before UL are the form the nested reader expects when it
            // names a sub-list.
            out += "\n<UL>\n";
            resume.push_back(member->first);
        }
    }
}

}  // namespace

std::string vl_hotlist_format2_text(const vl_hotlist_item* root) {
    std::string out = "<HTML>\n";
    // The magic in this comment lets vl_hot_read_file accept a saved hotlist that has no entries.
    out += std::string("<!-- ") + vl_hot_format2_magic + " -->\n";
    out += "<TITLE>Hotlist from ";
    out += vl_hot_escaped(vl_hot_author_name().c_str());
    out += "</TITLE>\n";
    vl_write_hotlist_list(root, out);
    out += "</HTML>\n";
    return out;
}

// Returns 1 only if fwrite took every byte. The file stays open and belongs to the caller, who
// also flushes or closes it.
int vl_write_hotlist_format2(const vl_hotlist_item* root, FILE* file) {
    const std::string text = vl_hotlist_format2_text(root);
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? 1 : 0;
}
