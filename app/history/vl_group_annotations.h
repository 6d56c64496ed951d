// Group (workgroup) annotations: notes kept on an annotation server and shared
// by a group of users. The requests are built here and handed to a transport;
// the program keeps no annotation server (the setting is cleared at start-up),
// so the requests end before anything is built or sent. Group-annotation
// documents opened from elsewhere (a local file) are still parsed for editing.
#pragma once

#include <string>

constexpr const char* vl_grpan_magic = "<telk-group-annotation-format-1>";

// The group annotations of `url` as HTML (a new string), or null; null without
// a server.
char* vl_group_annotations_html(const char* url);
// Sends a new / changed group annotation of `url`: 1 sent, 0 not (no server).
int vl_grpan_set(const char* url, const char* title, const char* author, const char* text);
int vl_grpan_change(const char* url, const char* title, const char* author, const char* text);
// Asks the server to delete the group annotation `url`: 1 sent, 0 not.
int vl_grpan_delete(const char* url);
// Hands a request to the annotation server: its reply (a new string, its length
// through reply_length) or null. Nothing is ever sent: there is no server.
char* vl_grpan_transport(const char* method, const char* request, const char* data, int data_length,
                         int* reply_length);

// The request lines the operations send.
std::string vl_grpan_fetch_request(const char* server, const char* url);
std::string vl_grpan_set_request(const char* server, const char* url, const char* title, const char* author,
                                 const char* date, int length);

// 1 when `text` begins with the group-annotation magic.
int vl_is_group_annotation(const char* text);

struct vl_grpan_contents {
    std::string title;
    std::string author;
    std::string body;
    int id = 0;
};
// Parses the group-annotation document `text` fetched from `url`: 1 with its
// title, author, body and id, else 0 (what was not found left empty, id 0).
int vl_parse_group_annotation(const char* url, const char* text, vl_grpan_contents& contents);

// A new copy of `text` with a backslash before every double quote and backslash;
// null for null.
char* vl_escape_quotes(const char* text);
