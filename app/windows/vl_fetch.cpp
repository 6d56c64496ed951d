/*
 * Turns a URL into text for the page view: vl_fetch runs HTLoadAbsolute, and on success
 * vl_strip_plaintext trims the text left in vl_current_htext, while a failed load gives a built
 * error page instead. vl_fetch_post and vl_fetch_for_window wrap vl_fetch and set global switches
 * around the load, for posted data and for saving to a temporary file. Those switches are shared
 * program state, so each wrapper puts its own back once the load returns. The remaining functions
 * look up proxies, load straight into a named file and rebuild the type tables.
 */
#include "app/windows/vl_fetch.h"
#include "app/vl_memory.h"

#include "access/HTAccess.h"
#include "access/HTFWriter.h"
#include "access/HTInit.h"
#include "access/HTML.h"
#include "access/HTTP.h"
#include "access/HTUtils.h"
#include "access/HText.h"
#include "platform/Platform.h"
#include "app/cci/vl_cci.h"
#include "app/vl_resources.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// The text between `at` and `end` begins with one of the prefixes.
bool startsWithAny(const char* at, const char* end, std::initializer_list<const char*> prefixes) {
    // The callers probe at fixed offsets, so a start past the end counts as no match instead of
    // giving a huge unsigned length.
    if (end < at) return false;
    const std::string_view text(at, static_cast<size_t>(end - at));
    for (const char* prefix : prefixes)
        if (HTStartsWith(text, prefix)) return true;
    return false;
}

// `url` as it may be shown: a password before the host is left out.
std::string withoutPassword(const char* url) {
    std::string text = url ? url : "";
    const auto scheme = text.find("://");
    if (scheme == std::string::npos) return text;
    const auto host = scheme + 3;
    const auto hostEnd = std::min(text.find_first_of("/?#", host), text.size());
    const auto at = text.rfind('@', hostEnd);
    if (at == std::string::npos || at < host) return text;
    const auto colon = text.find(':', host);
    if (colon < at) text.erase(colon, at - colon);
    return text;
}

// The page shown when a document could not be loaded. The URL is outside text:
// it is quoted escaped, so it can never become mark-up.
char* errorPage(const char* url) {
    const std::string page = "<H1>ERROR</H1> Requested document (URL " +
                             HTML_escapeText(withoutPassword(url)) +
                             ") could not be accessed.<p>The information server either is not "
                             "accessible or is refusing to serve the document to you.<p>";
    return vl_copy(page.c_str(), "vl_fetch");
}

}  // namespace

// Raised to 1 when a load returns -1. The functions here only raise it, so a caller that tests it
// has to clear it beforehand.
int vl_interrupted = 0;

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
    // The match is exact, including case: "http" finds httpProxy, while "HTTP" or a scheme outside
    // the table gives null. The value is read from vl_resources at the call and still belongs to
    // it.
    for (const auto& entry : table)
        if (std::strcmp(scheme, entry.scheme) == 0) return vl_resources.*entry.proxy;
    return nullptr;
}

// Returns a heap copy that the caller frees, or null when no name could be made.
char* vl_temp_name() {
    const std::string name =
        platform::makeTemporaryName(platform::temporaryDirectory(vl_resources.tmpDirectory));
    return name.empty() ? nullptr : vl_copy(name.c_str(), "vl_temp_name");
}

char* vl_strip_plaintext() {
    HText* buffer = vl_current_htext;
    if (!buffer) return nullptr;
    if (!buffer->text) {
        buffer->texthead = nullptr;
        return nullptr;
    }
    // texthead keeps the start of the text while text may move forward below. Run this once per
    // buffer: a second run would take the advanced text as the head.
    buffer->texthead = buffer->text;
    if (buffer->length <= 30) return buffer->text;

    char* at = buffer->text;
    const char* const end = buffer->text + buffer->length;
    if (startsWithAny(at, end, {"<plaintext>", "<PLAINTEXT>"})) {
        // A tag is 11 characters. When the same tag follows directly, one is skipped; when a
        // newline and another opening tag follow, 12 are skipped, so the newline goes too.
        if (startsWithAny(at + 11, end, {"<plaintext>", "<PLAINTEXT>"}))
            at += 11;
        else if (startsWithAny(at + 11, end,
                               {"\n<plaintext>", "\n<PLAINTEXT>", "\n<title>", "\n<TITLE>", "\n<HEAD>",
                                "\n<head>", "\n<HTML>", "\n<html>", "\n<BASE", "\n<base"}))
            at += 12;
    }
    // The generated heading is 35 characters (7 + 8 + 8 for the title, 1 for the newline, 11 for
    // the tag). It is dropped with the newline after it, 36 in all, only if the document brings
    // its own title.
    if (startsWithAny(at, end, {"<TITLE>Document</TITLE>\n<PLAINTEXT>"}) &&
        startsWithAny(at + 35, end, {"\n<title>", "\n<TITLE>"}))
        at += 36;
    buffer->text = at;
    return at;
}

char* vl_fetch(const char* url, char** texthead) {
    // The record of the previous load is released first, so text pointers taken from it must no
    // longer be in use.
    if (vl_current_htext) vl_htext_free_record(vl_current_htext);
    vl_current_htext = nullptr;

    const int status = HTLoadAbsolute(url);
    if (status == 1) {
        char* text = vl_strip_plaintext();
        *texthead = vl_current_htext ? vl_current_htext->texthead : nullptr;
        return text;
    }
    if (status == -1) {
        vl_interrupted = 1;
        *texthead = nullptr;
        return nullptr;
    }
    // After a redirection the page names the address that really failed. Text and head are the
    // same pointer here, since nothing is stripped.
    char* page = errorPage(HTRedirectedURL ? HTRedirectedURL : url);
    *texthead = page;
    return page;
}

char* vl_fetch_for_window(const char* url, char** texthead) {
    char* file = nullptr;
    if (vl_binary_transfer) {
        file = vl_temp_name();
        vl_save_to_file = 1;
        vl_save_to_file_name = file;
    }
    char* text = vl_fetch(url, texthead);
    if (vl_binary_transfer) {
        // The global name points into `file`, so it is cleared before the memory is freed.
        vl_save_to_file = 0;
        vl_save_to_file_name = nullptr;
        std::free(file);
    }
    return text;
}

char* vl_fetch_post(const char* url, const char* content_type, const char* body, char** texthead) {
    // The globals hold the caller's pointers, not copies, so `body` and `content_type` must last
    // until the load returns.
    HTPostRequested = 1;
    HTPostContentType = content_type;
    HTPostData = body;
    char* text = vl_fetch_for_window(url, texthead);
    HTPostRequested = 0;
    return text;
}

int vl_pull_er_over_virgin(const char* url, const char* file) {
    vl_save_to_file = 1;
    vl_save_to_file_name = const_cast<char*>(file);
    const int status = HTLoadAbsolute(url);
    vl_save_to_file = 0;
    vl_save_to_file_name = nullptr;
    if (status == -1) vl_interrupted = 1;
    // Unlike vl_fetch, a failure makes no error page; interruption and failure both give 0, and
    // vl_interrupted tells them apart.
    return status == 1 ? 1 : 0;
}

int vl_reload_config() {
    HTReinitTypes();
    // The type tables were rebuilt without the CCI clients' conversions.
    vl_cci_restore_conversions();
    return 1;
}
