/*
 * Describes a load as a plain record and runs it through the access library, whose per-load inputs
 * are globals. The builders only fill in a vl_load_request; vl_request_run puts it into the
 * globals through a vl_request_settings guard, calls HTLoadAbsolute, lets the guard restore them
 * and then gathers status, text and redirect into a result. Since the guards share those globals,
 * overlapping ones have to end in the reverse order of their creation.
 */
#include "app/load/vl_request.h"

#include "access/HTAccess.h"
#include "access/HTFWriter.h"
#include "access/HTFormat.h"
#include "access/HTML.h"
#include "access/HTParse.h"
#include "access/HTTP.h"
#include "access/HText.h"
#include "app/vl_memory.h"
#include "app/vl_url.h"
#include "app/load/vl_fetch.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

// The anchor of an absolute URL as HTParse sees it (after the leftmost '#',
// when the URL has a host or no scheme), cut off `address`.
void cutAnchor(const std::string& url, std::string* address, std::string* anchor) {
    std::string scanned = url;
    HTParts parts;
    HTScanURL(scanned.data(), &parts);
    *anchor = parts.anchor ? parts.anchor : "";
    *address = parts.anchor ? url.substr(0, static_cast<size_t>(parts.anchor - scanned.data()) - 1) : url;
}

// `url` as it may be shown: a password before the host is left out.
std::string withoutPassword(std::string text) {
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

// The page shown when a document could not be loaded, with the reason the
// library gave when it named one. The URL and the reason are outside text: they
// are quoted escaped, so they can never become mark-up.
char* errorPage(const std::string& url, const std::string& reason) {
    const std::string page = "<H1>ERROR</H1> Requested document (URL " +
                             HTML_escapeText(withoutPassword(url)) + ") could not be accessed.<p>" +
                             (reason.empty() ? "" : HTML_escapeText(reason) + "<p>") +
                             "The information server either is not "
                             "accessible or is refusing to serve the document to you.<p>";
    return vl_copy(page, "vl_fetch");
}

}  // namespace

vl_load_request vl_request_for_window(const char* requested, const char* base, int binary_transfer) {
    vl_load_request request;
    requested = requested ? requested : "";
    if (base && *base) {
        // Resolved, the URL is in its canonical form: cutting its anchor gives the address.
        request.url = HTTakeString(vl_url_absolute(requested, base));
        cutAnchor(request.url, &request.address, &request.anchor);
    } else {
        // Without a base the URL is recorded as it was given, while the loaded address is
        // canonical; the anchor comes from the given form.
        request.url = requested;
        request.address = HTTakeString(vl_url_canonical(requested, ""));
        std::string ignored;
        cutAnchor(request.url, &ignored, &request.anchor);
    }
    request.binary_transfer = binary_transfer != 0;
    request.binary_to_temporary_file = request.binary_transfer;
    return request;
}

vl_load_request vl_request_for_url(const char* url) {
    vl_load_request request;
    request.url = request.address = url ? url : "";
    return request;
}

// No address is set, as this record is meant for a vl_request_settings guard; while that lives,
// binary transfer, saving and POST are off too.
vl_load_request vl_request_for_inline_images() {
    vl_load_request request;
    request.inline_image = true;
    return request;
}

// The initializers save the old globals before the body overwrites them. The content type and body
// pointers lead into `request`, which therefore has to outlive the guard.
vl_request_settings::vl_request_settings(const vl_load_request& request)
    : file_(request.save_to_file),
      binary_transfer_(vl_binary_transfer),
      save_to_file_(vl_save_to_file),
      save_to_file_name_(vl_save_to_file_name),
      post_requested_(HTPostRequested),
      post_content_type_(HTPostContentType),
      post_data_(HTPostData),
      loading_inline_images_(vl_loading_inline_images) {
    // An explicit target file takes precedence over the temporary one.
    const bool toTemporaryFile = request.binary_transfer && request.binary_to_temporary_file && file_.empty();
    if (toTemporaryFile) file_ = temporary_ = HTTakeString(vl_temp_name());
    vl_binary_transfer = request.binary_transfer ? 1 : 0;
    vl_save_to_file = toTemporaryFile || !file_.empty() ? 1 : 0;
    vl_save_to_file_name = file_.empty() ? nullptr : file_.data();
    HTPostRequested = request.post ? 1 : 0;
    HTPostContentType = request.content_type ? request.content_type->c_str() : nullptr;
    HTPostData = request.body ? request.body->c_str() : nullptr;
    vl_loading_inline_images = request.inline_image ? 1 : 0;
}

vl_request_settings::~vl_request_settings() {
    vl_binary_transfer = binary_transfer_;
    vl_save_to_file = save_to_file_;
    vl_save_to_file_name = save_to_file_name_;
    HTPostRequested = post_requested_;
    HTPostContentType = post_content_type_;
    HTPostData = post_data_;
    vl_loading_inline_images = loading_inline_images_;
}

vl_load_result vl_request_run(const vl_load_request& request) {
    const bool toDisplay = request.save_to_file.empty();
    if (toDisplay) {
        // Nulling the pointer keeps a load that creates no new buffer from leaving a freed record
        // as the current one.
        if (vl_current_htext) vl_htext_free_record(vl_current_htext);
        vl_current_htext = nullptr;
    }
    int status = 0;
    {
        const vl_request_settings settings(request);
        status = HTLoadAbsolute(request.address.c_str());
        // Done while the guard still holds the name; after status 1 the file stays for the save
        // dialog.
        if (status != 1 && !settings.temporary_file().empty()) unlink(settings.temporary_file().c_str());
    }
    vl_load_result result;
    if (HTRedirectedURL) {
        result.redirected_url = HTRedirectedURL;  // absolute: its anchor is cut without parsing it again
        std::string ignored;
        cutAnchor(result.redirected_url, &ignored, &result.redirected_anchor);
    }
    if (status == 1) {
        result.status = vl_load_status::Loaded;
        if (toDisplay) {
            // Stripping comes first because it sets the text head that the result then takes over.
            // `text` may point inside that storage, so it is `head` that gets freed.
            result.text = vl_strip_plaintext();
            result.head.reset(vl_current_htext ? vl_current_htext->texthead : nullptr);
            if (result.text && !result.head) result.head.reset(result.text);
        }
    } else if (status == -1) {
        result.status = vl_load_status::Interrupted;
        vl_interrupted = 1;
    } else {
        result.status = vl_load_status::Failed;
        if (toDisplay) {
            // After a redirect the page names the last target instead of the address first asked
            // for.
            result.head.reset(errorPage(
                result.redirected_url.empty() ? request.address : result.redirected_url, HTLoadOutcome()));
            result.text = result.head.get();
        }
    }
    return result;
}
