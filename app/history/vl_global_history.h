// The global history: every URL the user has had displayed, in all windows and
// across runs, in a table of 200 buckets. It answers the widget's visited-anchor
// test, and the image cache hangs its records on its nodes.
#pragma once

struct vl_cache_record;

struct vl_gh_node {
    char* url;                      // owned copy, as inserted (without anchor)
    vl_cache_record* cache_record;  // the image cache's record, null until an image is cached
    vl_gh_node* next;               // next node of the bucket (older)
};

constexpr int vl_history_bucket_count = 200;

struct vl_gh_bucket {
    vl_gh_node* first;  // most recently inserted
    int count;
};

extern vl_gh_bucket vl_history_table[vl_history_bucket_count];

// The URL hash shared with the annotation index: `buckets` is 200 here, 100 there.
int vl_url_hash(const char* url, int buckets);
// Bucket 0..199 of `url`; 0 for null.
int vl_history_hash(const char* url);

// Pushes a new node with a copy of `url` at the head of `bucket`; no duplicate check.
void vl_history_insert(int bucket, const char* url);
// The first node holding exactly `url`, or null.
vl_gh_node* vl_history_find(const char* url);
// 1 when the table holds exactly `url`, else 0.
int vl_history_contains(const char* url);
// 1 when `url`, without its anchor, has been visited.
int vl_url_visited(const char* url);
// vl_url_visited of `href` made absolute against `base` (vl_url_canonical):
// the widget's visited test for every anchor of a page. A plain relative name
// (one path segment) is answered without resolving it in full; 0 for a null href.
int vl_url_visited_from(const char* href, const char* base);
// Records `url` (without its anchor) as visited unless it is there already; 1.
int vl_history_mark_visited(const char* url);
// Empties the table and releases its nodes (and their image-cache records); 1.
int vl_history_clear_table();
// Drops every cached image, then empties the table; 1.
int vl_clear_global_history();

// Builds the history file path in the home directory, empties the table and
// loads the file; 1. A file that is corrupt or cannot be read is reported on
// standard error; the browser then starts with an empty history.
int vl_global_history_open();
// Reads a history file into the table. 1 when it was read or does not exist,
// 0 when it could not be read or lacks the format line (vl_global_history_problem
// then says why).
int vl_global_history_load(const char* path);
// Writes the whole table over the history file (through a private temporary file
// renamed into place, so a failed write keeps the old file); 1 written, 0 not.
int vl_global_history_save();

// The history file path in use, or null before vl_global_history_open or
// when no home directory is known.
const char* vl_global_history_path();
// Why the last load gave nothing, or null when it did not fail.
const char* vl_global_history_problem();

// The format line every history file begins with.
constexpr const char* vl_history_magic = "telk-varlin-history-format-1";
