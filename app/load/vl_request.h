// One load in one record. Where a window starts a load it builds a request once
// (the URL resolved and cut into its parts a single time, the window's settings,
// any POST body or target file); vl_request_run sets the access library's
// per-load globals from it through one scoped guard, which puts every one of
// them back however the load ends, and returns one result record. The C
// interfaces of app/load/vl_fetch.h are built on it.
#pragma once

#include "access/HTUtils.h"

#include <optional>
#include <string>

struct vl_load_request {
    std::string url;      // what the window records: absolute, anchor kept
    std::string address;  // what is loaded: `url` without its anchor
    std::string anchor;   // the anchor part of `url`, "" when none

    bool binary_transfer = false;  // the window's binary-transfer mode (vl_binary_transfer)
    // In binary-transfer mode the document goes unconverted into a new private
    // temporary file, which the save dialog is then offered.
    bool binary_to_temporary_file = false;

    bool post = false;                        // HTPostRequested
    std::optional<std::string> content_type;  // HTPostContentType (null when absent)
    std::optional<std::string> body;          // HTPostData

    std::string save_to_file;   // non-empty: the document goes into this file, not a text buffer
    bool inline_image = false;  // transfers are reported as inlined image data
};

// A request for `requested` as a window asks for it: resolved against `base`
// (the URL of the document shown; null or "" when none) unless it is already a
// bare URL without one, with the window's binary-transfer mode.
vl_load_request vl_request_for_window(const char* requested, const char* base, int binary_transfer);

// A request that loads `url` as it stands.
vl_load_request vl_request_for_url(const char* url);

// The settings while a view lays out a document or a delayed image: what is
// loaded then is inlined image data.
vl_load_request vl_request_for_inline_images();

enum class vl_load_status { Loaded, Interrupted, Failed };

struct vl_load_result {
    vl_load_status status = vl_load_status::Failed;
    // For a load to display: the storage of the text to show, and the text itself
    // (a few bytes into it past a redundant wrapper). Loaded: the document;
    // failed: an error page naming the URL; interrupted: both null.
    HTHeapString head;
    char* text = nullptr;
    std::string redirected_url;     // the last redirect target of the load, "" when none
    std::string redirected_anchor;  // its anchor part, "" when none
};

// Sets vl_binary_transfer, vl_save_to_file, vl_save_to_file_name, the HTPost*
// settings and vl_loading_inline_images from a request for as long as it lives,
// and restores every one of them when it goes.
class vl_request_settings {
public:
    explicit vl_request_settings(const vl_load_request& request);
    ~vl_request_settings();
    vl_request_settings(const vl_request_settings&) = delete;
    vl_request_settings& operator=(const vl_request_settings&) = delete;

    // The temporary file made for a binary transfer, "" when none.
    const std::string& temporary_file() const { return temporary_; }

private:
    std::string file_;       // the storage vl_save_to_file_name points into
    std::string temporary_;  // the temporary file made for a binary transfer
    int binary_transfer_;
    int save_to_file_;
    char* save_to_file_name_;
    int post_requested_;
    const char* post_content_type_;
    const char* post_data_;
    int loading_inline_images_;
};

// Runs one load. A load to display (no save_to_file) first frees the record of
// the current text buffer and takes the new buffer's text afterwards. An
// interrupted load sets vl_interrupted. The temporary file of a binary transfer
// that failed or was interrupted is removed.
vl_load_result vl_request_run(const vl_load_request& request);
