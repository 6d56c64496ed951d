// The hotlist: the user's saved URLs in nested lists, one root per program, kept
// in an HTML file in the home directory (an older line format is read and
// converted). The tree operations and the hotlist files; the window that shows
// and edits the tree is app/windows/vl_hotlist_window.h.
#pragma once

#include <cstdio>
#include <string>

enum class vl_hot_kind { entry = 0, list = 1 };

// A node of the tree. Entries use url; lists use first and last. Every node
// knows the list that holds it, so that what refers to a node can tell whether a
// removed list held it.
struct vl_hotlist_item {
    vl_hot_kind kind;
    char* title;   // owned; an entry's title, a list's name (may be null for a list)
    int position;  // place in its list, from 1
    vl_hotlist_item* prev;
    vl_hotlist_item* next;
    char* url;                // entries: owned, never null
    vl_hotlist_item* parent;  // the list holding it; null for the root and for nodes in no list
    vl_hotlist_item* first;   // lists: members in order
    vl_hotlist_item* last;
};

// The root list and the file it is saved to.
struct vl_hot_root : vl_hotlist_item {
    char* path;  // owned
};

// The program's hotlist (after vl_hot_init).
extern vl_hot_root* vl_hot_root_list;

// The first line of the old line format, and the comment that marks the HTML one.
inline constexpr const char* vl_hot_format1_magic = "telk-xvarlin-hotlist-format-1";
inline constexpr const char* vl_hot_format2_magic = "telk-xvarlin-hotlist-format-2";

// Tree operations. Every one but vl_hot_unlink leaves the positions of a list's
// members 1..n in order.
void vl_hot_append(vl_hotlist_item* list, vl_hotlist_item* node);
// Takes node out of list's chain, without renumbering; a list node's members are
// released. The node itself stays the caller's.
void vl_hot_unlink(vl_hotlist_item* list, vl_hotlist_item* node);
void vl_hot_renumber(vl_hotlist_item* list);
// Position 0 or one no member has: append; else before the member at position.
void vl_hot_insert_at(vl_hotlist_item* list, vl_hotlist_item* node, int position);
// 1 when list is node or one of node's ancestors (node may be an entry).
int vl_hot_is_inside(const vl_hotlist_item* list, const vl_hotlist_item* node);
// A deep copy without a parent.
vl_hotlist_item* vl_hot_copy_list(const vl_hotlist_item* list);
// "/" for the root, else "/A/B" (heap string).
char* vl_hot_list_path(const vl_hotlist_item* list);
// Adds a new list or entry (position 0: append); 0 when title and url are both
// null or empty. Views showing list get the new line.
int vl_hot_add(vl_hotlist_item* list, int is_list, const char* title, const char* url, int position);
// What vl_hot_add tells of each member it adds: the windows' Hotlist Views show
// the new line (vl_hot_refresh_item); set when the first view is built.
void vl_hot_set_added_listener(void (*added)(vl_hotlist_item* list, vl_hotlist_item* node));
// The member at position, or null.
vl_hotlist_item* vl_hot_member_at(const vl_hotlist_item* list, int position);
// Releases node and, for a list, everything inside it (it must be unlinked).
void vl_hot_free_item(vl_hotlist_item* node);
// New nodes, not yet in any list; texts copied and cleaned.
vl_hotlist_item* vl_hot_new_entry(const char* title, const char* url);
vl_hotlist_item* vl_hot_new_list(const char* name);

// A new empty root holding path (taken over) and a copy of name (none for null).
vl_hot_root* vl_hot_new_root(char* path, const char* name);
void vl_hot_free_root(vl_hot_root* root);

// Why the last vl_hot_read_file gave nothing although a file was there; empty
// when there was no file at all or it was read.
const std::string& vl_hot_read_problem();
// Reads base + ".html", else base; null when neither opens or the file is
// unusable (vl_hot_read_problem then says why, unless there was no file).
vl_hot_root* vl_hot_read_file(const char* base);
// Reads the user's hotlist at start-up (an empty "Default" root when there is
// none); 1. A file that exists but cannot be read is reported and, at the next
// save, kept beside the new one as "<file>.bad" rather than written over.
int vl_hot_init();
// Writes the root to its file in the HTML format through a private temporary
// file renamed into place; 1 written, 0 not (the old file is then untouched).
int vl_hot_save();

// The HTML format.
// Reads an HTML hotlist (or any page of links) into list; the title found (heap
// string) or null.
char* vl_read_hotlist_format2(vl_hotlist_item* list, FILE* file);
// The same from text in memory.
char* vl_read_hotlist_text(vl_hotlist_item* list, const char* text);
int vl_has_nonblank(const char* text);
// Writes a whole hotlist file whose top list is `root` (any list); 1 written,
// 0 on a write error.
int vl_write_hotlist_format2(const vl_hotlist_item* root, FILE* file);
// The text vl_write_hotlist_format2 writes.
std::string vl_hotlist_format2_text(const vl_hotlist_item* root);
// `text` with '<', '>', '&' and '"' as entities, so it reads back as written; in
// a URL (the HREF value) '"' becomes "%22".
std::string vl_hot_escaped(const char* text, bool in_url = false);
// The name in the files' TITLE line: defaultAuthorName, else the user's full name,
// else the login name.
std::string vl_hot_author_name();
