#include "access/HTAccess.h"

#include "access/HTAlert.h"
#include "access/HTAnchor.h"
#include "access/HTFTP.h"
#include "access/HTFile.h"
#include "access/HTGopher.h"
#include "access/HTList.h"
#include "access/HTMIME.h"
#include "access/HTNews.h"
#include "access/HTParse.h"
#include "access/HTTCP.h"
#include "access/HTTP.h"
#include "access/HTTelnet.h"
#include "access/HTUtils.h"
#include "access/HText.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

// While this is null, HTLoadToStream uses "www/present".
HTAtom* HTOutputFormat = nullptr;
HTStream* HTOutputStream = nullptr;
// chooseProtocol resets this and HTUsingProxy on each attempt and sets at most one of them to 1.
int HTUsingGateway = 0;
int HTUsingProxy = 0;
// The address last followed to, owned here and freed when replaced. It is null while no
// redirection has been followed in the latest HTLoadDocument.
char* HTRedirectedURL = nullptr;
const char* HTDefaultWAISGateway = "http://localhost:8001/";

namespace {

std::string loadOutcome;
bool loadIncomplete = false;

// Created by the first registration. The records are kept by pointer, so a registered protocol
// must stay alive as long as loads can happen.
HTList* protocols = nullptr;
// The built-in records are registered before the first load even when the
// application registered a protocol of its own first.
bool builtInsRegistered = false;

HTProtocol HTFTP{"ftp", HTFTPLoad, nullptr};
HTProtocol HTNews{"news", HTLoadNews, nullptr};
HTProtocol HTGopher{"gopher", HTLoadGopher, nullptr};
HTProtocol HTTP{"http", HTLoadHTTP, nullptr};
HTProtocol HTFileProtocol{"file", HTLoadFile, nullptr};
// Three schemes share one load function but need a record each, because records are found by name.
HTProtocol HTTelnet{"telnet", HTLoadTelnet, nullptr};
HTProtocol HTTn3270{"tn3270", HTLoadTelnet, nullptr};
HTProtocol HTRlogin{"rlogin", HTLoadTelnet, nullptr};

// The scheme of an address, lower-cased: "HTTP:" and "File:" are "http" and "file".
std::string schemeOf(const std::string& address, const char* fallback) {
    // The fallback supplies the scheme when the address has none, so with "file:" a bare path
    // counts as "file".
    std::string scheme = HTTakeString(HTParse(address.c_str(), fallback, PARSE_ACCESS));
    for (char& c : scheme) c = HTFoldCase(c);
    return scheme;
}

// An unset variable and an empty one both come out as "", so callers only test for empty.
std::string environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

// A proxy setting as users write it: "http://proxy:3128/", "http://proxy:3128"
// or "proxy:3128" all name the same prefix, which ends in "/".
std::string proxyPrefix(std::string proxy) {
    if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
    // The full address is appended directly to the prefix, so the slash has to be there.
    if (proxy.back() != '/') proxy += '/';
    return proxy;
}

std::string lowerCased(std::string text) {
    for (char& c : text) c = HTFoldCase(c);
    return text;
}

// True when "no_proxy" (else "NO_PROXY") names the host of `address`: a
// comma-separated list of host names, each also covering the hosts below it
// ("example.org" and ".example.org" both cover "www.example.org"), an entry
// with ":port" only that port, and "*" every host.
bool exemptFromProxy(const std::string& address) {
    // An existing but empty "no_proxy" still hides "NO_PROXY", and then no host is exempt.
    const char* list = std::getenv("no_proxy");
    if (!list) list = std::getenv("NO_PROXY");
    if (!list || !*list) return false;
    std::string host = lowerCased(HTTakeString(HTParse(address.c_str(), "", PARSE_HOST)));
    // Removes a user name and password, which would otherwise keep the host from matching an
    // entry.
    if (const auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    std::string port;
    // A colon with a "]" after it lies inside a bracketed IPv6 address. "[::1]" therefore has no
    // port, while "[::1]:80" has port 80.
    if (const auto colon = host.rfind(':');
        colon != std::string::npos && host.find(']', colon) == std::string::npos) {
        port = host.substr(colon + 1);
        host.erase(colon);
    }
    if (host.empty()) return false;
    const std::string text = list;
    // `start` may equal the length after a trailing comma. That gives one empty entry, which is
    // skipped, and the next start is past the end.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        const auto first = entry.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        entry = lowerCased(entry.substr(first, entry.find_last_not_of(" \t") - first + 1));
        if (entry == "*") return true;
        if (const auto colon = entry.rfind(':');
            colon != std::string::npos && entry.find(']', colon) == std::string::npos) {
            // Ports are compared as text with what the address spells out. An entry without a port
            // skips this test and covers any port.
            if (entry.substr(colon + 1) != port) continue;
            entry.erase(colon);
        }
        if (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
        if (entry.empty()) continue;
        if (host == entry) return true;
        if (host.size() > entry.size() &&
            host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
            host[host.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

void setRedirectedURL(const char* url) {
    // The old string is freed before the copy is made, so `url` must not be HTRedirectedURL
    // itself.
    std::free(HTRedirectedURL);
    HTRedirectedURL = url ? HTStrDup(url, "HTAccess.cpp", "HTLoadDocument") : nullptr;
}

// Schemes that start something on this machine rather than fetch a document: a
// remote server must not be able to send the user there.
bool isLocalOnlyScheme(const std::string& scheme) {
    return scheme == "file" || scheme == "telnet" || scheme == "rlogin" || scheme == "tn3270";
}

// The next address of a redirection chain, or "" after a refusal (shown).
std::string nextLocation(const std::string& requested, int followed) {
    const char* location = HTMIME_location;
    if (!location || !*location) {
        HTLoadFailure("Redirection without a Location; load abandoned.");
        return "";
    }
    if (followed >= HTMaxRedirections) {
        HTLoadFailure("Too many redirections (more than 20); load abandoned.");
        return "";
    }
    std::string target = HTTakeString(HTParse(location, requested.c_str(), PARSE_ALL));
    const std::string from = schemeOf(requested, "file:");
    const std::string to = schemeOf(target, "file:");
    if (from != "file" && isLocalOnlyScheme(to)) {
        HTLoadFailure(HTSprintf("Redirection to a %s: URL refused.", to.c_str()).c_str());
        return "";
    }
    return target;
}

// A redirection's own page is not the document: the buffer it went into (when
// the attempt made one) is released, so that only the final document is left.
void dropRedirectionPage(const HText* before) {
    // `before` is only compared and not followed. If the pointer is unchanged, the attempt made no
    // buffer and the earlier document must be left alone.
    if (!vl_current_htext || vl_current_htext == before) return;
    vl_htext_clear(vl_current_htext);
    vl_htext_free_record(vl_current_htext);
    vl_current_htext = nullptr;
}

}  // namespace

int HTRegisterProtocol(HTProtocol* protocol) {
    if (!protocols) protocols = HTList_new();
    HTList_addObject(protocols, protocol);
    return 1;
}

void HTAccessInit() {
    // The lookups test this flag before calling here. A second direct call would add the records
    // again, since registration does not check for duplicates.
    builtInsRegistered = true;
    for (HTProtocol* protocol :
         {&HTFTP, &HTNews, &HTGopher, &HTTP, &HTFileProtocol, &HTTelnet, &HTTn3270, &HTRlogin})
        HTRegisterProtocol(protocol);
}

HTProtocol* HTFindProtocol(const char* name) {
    if (!builtInsRegistered) HTAccessInit();
    for (void* object : HTListObjects{protocols}) {
        auto* protocol = static_cast<HTProtocol*>(object);
        if (name && strcasecmp(name, protocol->name) == 0) return protocol;
    }
    return nullptr;
}

namespace {

// Decides which module loads the address and through what, and stores both on the anchor. The
// environment comes before the application's proxy setting, an exempt host drops the proxy, and a
// proxy takes precedence over a gateway.
int chooseProtocol(const char* address, HTParentAnchor* anchor) {
    HTAnchor_setPhysical(anchor, address);
    const std::string whole = address ? address : "";
    std::string scheme = schemeOf(whole, "file:");

    // The scheme is already in lower case, so for ftp the names are "WWW_ftp_GATEWAY" and
    // "ftp_proxy".
    std::string gateway = environment("WWW_" + scheme + "_GATEWAY");
    std::string proxy = environment(scheme + "_proxy");
    if (proxy.empty()) {
        const char* configured = HTBridge_current().proxy_for_scheme(scheme.c_str());
        proxy = configured ? configured : "";
    }
    if (!proxy.empty()) proxy = exemptFromProxy(whole) ? "" : proxyPrefix(proxy);
    // No built-in record handles wais, so without a gateway or proxy it would need a protocol
    // registered by the application.
    if (gateway.empty() && scheme == "wais" && HTDefaultWAISGateway) gateway = HTDefaultWAISGateway;

    HTUsingProxy = 0;
    HTUsingGateway = 0;
    if (!proxy.empty() || !gateway.empty()) {
        const std::string physical = (proxy.empty() ? gateway : proxy) + whole;
        (proxy.empty() ? HTUsingGateway : HTUsingProxy) = 1;
        HTAnchor_setPhysical(anchor, physical.c_str());
        // From here on the scheme is that of the proxy or gateway: an ftp address behind an http
        // proxy is loaded by the http module.
        scheme = schemeOf(physical, "http:");
    }

    if (!builtInsRegistered) HTAccessInit();
    for (void* object : HTListObjects{protocols}) {
        auto* protocol = static_cast<HTProtocol*>(object);
        if (strcasecmp(scheme.c_str(), protocol->name) == 0) {
            HTAnchor_setProtocol(anchor, protocol);
            return 0;
        }
    }
    // HTLoadByProtocol relies on this value being below zero, as no protocol was set on the anchor
    // for this address.
    return HT_NO_MODULE;
}

}  // namespace

// Despite its name this fetches nothing: it only prepares the anchor for HTLoadByProtocol.
int HTLoad(const char* address, HTParentAnchor* anchor) {
    return HTGuardAllocation("HTAccess.cpp", "HTLoad", [&] { return chooseProtocol(address, anchor); });
}

int HTLoadByProtocol(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    const int status = HTLoad(address, anchor);
    if (status < 0) return status;
    HTProtocol* protocol = HTAnchor_protocol(anchor);
    // The module gets its own copy: a load it starts on the same anchor (a file
    // URL handed on to FTP) replaces the anchor's address string.
    const std::string physical = HTAnchor_physical(anchor) ? HTAnchor_physical(anchor) : "";
    HTTransferStop = HT_STOP_NONE;
    return protocol->load(physical.c_str(), anchor, format_out, sink);
}

namespace {

int loadFollowingRedirections(const char* address, HTParentAnchor* anchor, HTAtom* format_out,
                              HTStream* sink) {
    setRedirectedURL(nullptr);
    loadOutcome.clear();
    loadIncomplete = false;
    std::string current = address ? address : "";
    for (int followed = 0;; ++followed) {
        const HText* before = vl_current_htext;
        const int status = HTLoadByProtocol(current.c_str(), anchor, format_out, sink);
        if (HTLoadWasTimedOut()) {
            // Whatever a module made of what it read in time, a load its
            // time-out stopped has failed, and the time-out is the last word.
            HTAlert(HTLoadTimeoutText().c_str());
            return 0;
        }
        if (status == HT_LOADED) return 1;
        if (status == HT_INTERRUPTED) return -1;
        if (status != HT_REDIRECTING) return 0;
        dropRedirectionPage(before);
        const std::string next = nextLocation(current, followed);
        if (next.empty()) return 0;
        setRedirectedURL(next.c_str());
        current = next;
    }
}

}  // namespace

int HTLoadDocument(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    const HTLoadClock clock;  // the time-out counts the redirections too
    return HTGuardAllocation("HTAccess.cpp", "HTLoadDocument",
                             [&] { return loadFollowingRedirections(address, anchor, format_out, sink); });
}

const char* HTLoadOutcome() { return loadOutcome.c_str(); }

bool HTLoadIncomplete() { return loadIncomplete; }

void HTLoadFailure(const char* reason) {
    HTAlert(reason);
    loadOutcome = reason ? reason : "";
}

void HTLoadCameShort(const char* reason) {
    HTLoadFailure(reason);
    loadIncomplete = true;
}

int HTLoadAbsolute(const char* address) { return HTLoadToStream(address, 0, HTOutputStream); }

// The unnamed number is ignored. A null address counts as a failed load and gives 0.
int HTLoadToStream(const char* address, int, HTStream* sink) {
    if (!address) return 0;
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress(address));
    HTAtom* format = HTOutputFormat ? HTOutputFormat : HTAtom_for("www/present");
    return HTLoadDocument(address, anchor, format, sink);
}

HTStream* HTSaveStream(HTParentAnchor* anchor) {
    HTProtocol* protocol = HTAnchor_protocol(anchor);
    // Null also when the anchor has no protocol yet, so callers must expect it.
    return protocol && protocol->save_stream ? protocol->save_stream(anchor) : nullptr;
}

int HTSearch(const char* keywords, HTParentAnchor* here) {
    // HTStrip is given a private copy because it takes writable text. The copy and the base are
    // freed only after the parsed address has been taken over.
    char* copy = HTStrDup(keywords ? keywords : "", "HTAccess.cpp", "HTSearch");
    char* base = HTAnchor_address(here);
    const std::string address = HTTakeString(HTParse(HTStrip(copy), base, PARSE_ALL_WITHOUT_ANCHOR));
    std::free(base);
    std::free(copy);
    return HTLoadAbsolute(address.c_str());
}
