/*
 * Builds a load request for a URL, runs it with vl_request_run and gives back the text or a
 * success flag. The entry points differ in whether binary data may go to a temporary file, whether
 * a form body is posted and whether the result is saved to a named file. Fetched text comes as two
 * pointers, the place to read from and the start of its storage, and vl_strip_plaintext keeps the
 * same split when it skips leading tags.
 */
#include "app/load/vl_fetch.h"
#include "app/vl_memory.h"

#include "access/HTFWriter.h"
#include "access/HTFormat.h"
#include "access/HTInit.h"
#include "access/HTUtils.h"
#include "access/HText.h"
#include "platform/Platform.h"
#include "app/cci/vl_cci.h"
#include "app/vl_resources.h"
#include "app/load/vl_request.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

// The text between `at` and `end` begins with one of the prefixes.
bool startsWithAny(const char* at, const char* end, std::initializer_list<const char*> prefixes) {
    // A position past the end matches nothing; it would otherwise give a huge length.
    if (end < at) return false;
    const std::string_view text(at, static_cast<size_t>(end - at));
    for (const char* prefix : prefixes)
        if (HTStartsWith(text, prefix)) return true;
    return false;
}

}  // namespace

int vl_interrupted = 0;

// Schemes match exactly, lower case only. The pointer belongs to the resources, and null means no
// proxy is set or the scheme is not in the table.
const char* vl_proxy_for_scheme(const char* scheme) {
    if (!scheme) return nullptr;
    const struct {
        const char* scheme;
        char* vl_resources_t::*proxy;
    } table[] = {
        {"http", &vl_resources_t::httpProxy}, {"ftp", &vl_resources_t::ftpProxy},
        {"wais", &vl_resources_t::waisProxy}, {"gopher", &vl_resources_t::gopherProxy},
        {"news", &vl_resources_t::newsProxy}, {"file", &vl_resources_t::fileProxy},
    };
    for (const auto& entry : table)
        if (std::strcmp(scheme, entry.scheme) == 0) return vl_resources.*entry.proxy;
    return nullptr;
}

char* vl_temp_name() {
    const std::string name =
        platform::makeTemporaryName(platform::temporaryDirectory(vl_resources.tmpDirectory));
    return name.empty() ? nullptr : vl_copy(name.c_str(), "vl_temp_name");
}

// Moves the current buffer's text past redundant leading tags while texthead keeps the start of
// the storage. Meant for one call per buffer, since a second would set texthead to the moved text.
// The length is not adjusted and still counts from the old start.
char* vl_strip_plaintext() {
    HText* buffer = vl_current_htext;
    if (!buffer) return nullptr;
    if (!buffer->text) {
        buffer->texthead = nullptr;
        return nullptr;
    }
    buffer->texthead = buffer->text;
    if (buffer->length <= 30) return buffer->text;

    char* at = buffer->text;
    const char* const end = buffer->text + buffer->length;
    // A lone tag stays. 11 is the tag's length and 12 takes the newline too, so "<PLAINTEXT>"
    // followed by a newline and "<html>" leaves text starting at "<html>".
    if (startsWithAny(at, end, {"<plaintext>", "<PLAINTEXT>"})) {
        if (startsWithAny(at + 11, end, {"<plaintext>", "<PLAINTEXT>"}))
            at += 11;
        else if (startsWithAny(at + 11, end,
                               {"\n<plaintext>", "\n<PLAINTEXT>", "\n<title>", "\n<TITLE>", "\n<HEAD>",
                                "\n<head>", "\n<HTML>", "\n<html>", "\n<BASE", "\n<base"}))
            at += 12;
    }
    // The wrapper is 35 characters long; the 36th is the newline before the real title.
    if (startsWithAny(at, end, {"<TITLE>Document</TITLE>\n<PLAINTEXT>"}) &&
        startsWithAny(at + 35, end, {"\n<title>", "\n<TITLE>"}))
        at += 36;
    buffer->text = at;
    return at;
}

namespace {

// The C form of a load to display: the text, with its storage in *texthead.
char* fetched(const vl_load_request& request, char** texthead) {
    // The storage would be freed with `result`, so it is released to the caller, who then owns it.
    vl_load_result result = vl_request_run(request);
    *texthead = result.head.release();
    return result.text;
}

}  // namespace

char* vl_fetch(const char* url, char** texthead) {
    vl_load_request request = vl_request_for_url(url);
    request.binary_transfer = vl_binary_transfer != 0;
    return fetched(request, texthead);
}

char* vl_fetch_for_window(const char* url, char** texthead) {
    vl_load_request request = vl_request_for_url(url);
    request.binary_transfer = request.binary_to_temporary_file = vl_binary_transfer != 0;
    return fetched(request, texthead);
}

char* vl_fetch_post(const char* url, const char* content_type, const char* body, char** texthead) {
    vl_load_request request = vl_request_for_url(url);
    request.binary_transfer = request.binary_to_temporary_file = vl_binary_transfer != 0;
    request.post = true;
    // A null content type or body leaves the request's own default in place.
    if (content_type) request.content_type = content_type;
    if (body) request.body = body;
    return fetched(request, texthead);
}

// Gives 1 only when the load finished as Loaded. Without a file name it gives 0 and loads nothing.
int vl_pull_er_over_virgin(const char* url, const char* file) {
    if (!file || !*file) return 0;
    vl_load_request request = vl_request_for_url(url);
    request.binary_transfer = vl_binary_transfer != 0;
    request.save_to_file = file;
    request.inline_image = vl_loading_inline_images != 0;
    return vl_request_run(request).status == vl_load_status::Loaded ? 1 : 0;
}

int vl_reload_config() {
    // Has to run first, or the rebuild would wipe the restored conversions.
    HTReinitTypes();
    // The type tables were rebuilt without the CCI clients' conversions.
    vl_cci_restore_conversions();
    return 1;
}
