// Personal annotations: notes the user attaches to URLs. Each note is a small
// HTML file "PAN-<id>.html" in the annotation directory of the home directory,
// and the log file "LOG" there says which ids belong to which URL. The index of
// the log is kept in memory in 100 buckets.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One annotated URL with its annotation ids, in the order they were added.
struct vl_pan_entry {
    std::string url;
    std::vector<int> ids;  // at most vl_pan_max_ids
    vl_pan_entry* next;    // next entry of the same bucket
};

constexpr int vl_pan_bucket_count = 100;
// The most ids an entry holds: a further annotation of the URL keeps its file
// and id but is not listed.
constexpr std::size_t vl_pan_max_ids = 20;

struct vl_pan_bucket {
    vl_pan_entry* first;  // most recently made
    int count;
};

extern vl_pan_bucket vl_pan_table[vl_pan_bucket_count];

// The first line of the log, and of every annotation file.
constexpr const char* vl_pan_log_magic = "telk-varlin-personal-annotation-log-format-1";
constexpr const char* vl_pan_file_magic = "<telk-annotation-format-1>";

// Empties the index, works out the annotation directory and the log path in the
// home directory, and reads the log; 1. Without a home directory nothing is read
// or written in this run.
int vl_init_personal_annotations();
// Empties the 100 buckets.
void vl_pan_clear_table();
// Reads a log into the index; a missing file or one without the format line
// adds nothing (such a file is reported on standard error and, at the next
// write of the log, kept beside it as "LOG.bad").
void vl_read_pan_log(const char* path);
// Writes the whole index over the log (through a temporary file renamed into
// place). 1 written, 0 not.
int vl_write_pan_log();
// Makes the annotation directory (mode 0700) when it does not exist; true when
// it exists afterwards (false with errno set otherwise).
bool vl_ensure_pan_directory();
// The file the last write that failed was for (an annotation file or the log);
// errno is left as that write left it.
const std::string& vl_pan_failed_path();

// Bucket 0..99 of `url` (the global history's hash rule).
int vl_pan_hash(const char* url);
// A new entry for `url` without ids, pushed on `bucket`; no duplicate check.
vl_pan_entry* vl_pan_new_entry(int bucket, const char* url);
// The entry of exactly `url`, or null.
vl_pan_entry* vl_pan_find_entry(const char* url);
// Appends `id` unless the entry already holds vl_pan_max_ids.
void vl_pan_entry_add_id(vl_pan_entry* entry, int id);
// Removes the first occurrence of `id`.
void vl_pan_entry_remove_id(vl_pan_entry* entry, int id);
// The entry holding `id` (and its place in the entry's ids), or null.
vl_pan_entry* vl_pan_find_id(int id, int* index = nullptr);

// Files a new annotation under `url` (the caller strips the anchor) and writes
// its file; the caller writes the log. 1, or 0 when the file cannot be written
// (the index is then unchanged).
int vl_new_personal_annotation(const char* url, const char* title, const char* author, const char* text);
// Rewrites the file of `id`; the index is unchanged. 1 written, 0 not.
int vl_modify_personal_annotation(int id, const char* title, const char* author, const char* text);
// Takes `id` out of the index and deletes its file: 1, or 0 when neither the
// index nor the directory held it.
int vl_delete_personal_annotation(int id);
// Writes the annotation file of `id`: 1, or 0 when it cannot be written.
int vl_write_pan_file(int id, const char* title, const char* author, const char* text);
// 1 when `text` begins with the annotation file's first line.
int vl_is_personal_annotation(const char* text);

// The list of the annotations of `url` (without anchor) shown with its document:
// a new string, or null when none of its annotation files can be read.
char* vl_personal_annotations_html(const char* url);

// What an annotation file holds, read back for editing.
struct vl_pan_contents {
    bool has_texts = false;  // the file began with the annotation line
    std::string title;
    std::string author;
    std::string text;
    std::string path;
    int id = 0;
};

// The id of the annotation file that `url` names, when it is a file URL of this
// host naming "PAN-<id>.html" in the user's own annotation directory; else 0.
// Documents anywhere else never count as the user's annotations, whatever they
// look like.
int vl_pan_own_annotation_id(const char* url);
// Reads the user's own annotation file that `url` names: 1 with its texts and id,
// or 0 (nothing filled) when `url` names no annotation of the annotation
// directory or the file cannot be read.
int vl_read_personal_annotation(const char* url, vl_pan_contents& contents);

// The annotation directory and the log path in use (empty without a home).
const std::string& vl_pan_directory();
const std::string& vl_pan_log_path();
// The path of the file of annotation `id`.
std::string vl_pan_file_path(int id);
// The largest id given out or read so far.
int vl_pan_largest_id();
