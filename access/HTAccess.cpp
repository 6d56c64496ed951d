#include "access/HTAccess.h"

#include "access/HTAlert.h"
#include "access/HTAnchor.h"
#include "access/HTFTP.h"
#include "access/HTFile.h"
#include "access/HTGopher.h"
#include "access/HTList.h"
#include "access/HTMIME.h"
#include "access/HTParse.h"
#include "access/HTTP.h"
#include "access/HTTelnet.h"
#include "access/HTUtils.h"
#include "access/HText.h"

#include <cstdlib>
#include <cstring>
#include <string>

HTAtom* HTOutputFormat = nullptr;
HTStream* HTOutputStream = nullptr;
int HTUsingGateway = 0;
int HTUsingProxy = 0;
char* HTRedirectedURL = nullptr;
const char* HTDefaultWAISGateway = "http://localhost:8001/";

namespace {

HTList* protocols = nullptr;
// The built-in records are registered before the first load even when the
// application registered a protocol of its own first.
bool builtInsRegistered = false;

// Stands in for the load function of a module the program does not have yet.
int HTNoModule(const char*, HTParentAnchor*, HTAtom*, HTStream*) { return HT_NO_MODULE; }

HTProtocol HTFTP{"ftp", HTFTPLoad, nullptr};
HTProtocol HTNews{"news", HTNoModule, nullptr};
HTProtocol HTGopher{"gopher", HTLoadGopher, nullptr};
HTProtocol HTTP{"http", HTLoadHTTP, nullptr};
HTProtocol HTFileProtocol{"file", HTLoadFile, nullptr};
HTProtocol HTTelnet{"telnet", HTLoadTelnet, nullptr};
HTProtocol HTTn3270{"tn3270", HTLoadTelnet, nullptr};
HTProtocol HTRlogin{"rlogin", HTLoadTelnet, nullptr};

std::string schemeOf(const std::string& address, const char* fallback) {
    return HTTakeString(HTParse(address.c_str(), fallback, PARSE_ACCESS));
}

std::string environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

void setRedirectedURL(const char* url) {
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
        HTAlert("Redirection without a Location; load abandoned.");
        return "";
    }
    if (followed >= HTMaxRedirections) {
        HTAlert("Too many redirections (more than 20); load abandoned.");
        return "";
    }
    std::string target = HTTakeString(HTParse(location, requested.c_str(), PARSE_ALL));
    const std::string from = schemeOf(requested, "file:");
    const std::string to = schemeOf(target, "file:");
    if (from != "file" && isLocalOnlyScheme(to)) {
        HTAlert(HTSprintf("Redirection to a %s: URL refused.", to.c_str()).c_str());
        return "";
    }
    return target;
}

// A redirection's own page is not the document: the buffer it went into (when
// the attempt made one) is released, so that only the final document is left.
void dropRedirectionPage(const HText* before) {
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
    builtInsRegistered = true;
    for (HTProtocol* protocol :
         {&HTFTP, &HTNews, &HTGopher, &HTTP, &HTFileProtocol, &HTTelnet, &HTTn3270, &HTRlogin})
        HTRegisterProtocol(protocol);
}

HTProtocol* HTFindProtocol(const char* name) {
    if (!builtInsRegistered) HTAccessInit();
    for (void* object : HTListObjects{protocols}) {
        auto* protocol = static_cast<HTProtocol*>(object);
        if (name && std::strcmp(name, protocol->name) == 0) return protocol;
    }
    return nullptr;
}

namespace {

int chooseProtocol(const char* address, HTParentAnchor* anchor) {
    HTAnchor_setPhysical(anchor, address);
    const std::string whole = address ? address : "";
    std::string scheme = schemeOf(whole, "file:");

    std::string gateway = environment("WWW_" + scheme + "_GATEWAY");
    std::string proxy = environment(scheme + "_proxy");
    if (proxy.empty()) {
        const char* configured = HTBridge_current().proxy_for_scheme(scheme.c_str());
        proxy = configured ? configured : "";
    }
    if (gateway.empty() && scheme == "wais" && HTDefaultWAISGateway) gateway = HTDefaultWAISGateway;

    HTUsingProxy = 0;
    HTUsingGateway = 0;
    if (!proxy.empty() || !gateway.empty()) {
        const std::string physical = (proxy.empty() ? gateway : proxy) + whole;
        (proxy.empty() ? HTUsingGateway : HTUsingProxy) = 1;
        HTAnchor_setPhysical(anchor, physical.c_str());
        scheme = schemeOf(physical, "http:");
    }

    if (!builtInsRegistered) HTAccessInit();
    for (void* object : HTListObjects{protocols}) {
        auto* protocol = static_cast<HTProtocol*>(object);
        if (scheme == protocol->name) {
            HTAnchor_setProtocol(anchor, protocol);
            return 0;
        }
    }
    return HT_NO_MODULE;
}

}  // namespace

int HTLoad(const char* address, HTParentAnchor* anchor) {
    return HTGuardAllocation("HTAccess.cpp", "HTLoad", [&] { return chooseProtocol(address, anchor); });
}

int HTLoadByProtocol(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    const int status = HTLoad(address, anchor);
    if (status < 0) return status;
    HTProtocol* protocol = HTAnchor_protocol(anchor);
    return protocol->load(HTAnchor_physical(anchor), anchor, format_out, sink);
}

namespace {

int loadFollowingRedirections(const char* address, HTParentAnchor* anchor, HTAtom* format_out,
                              HTStream* sink) {
    setRedirectedURL(nullptr);
    std::string current = address ? address : "";
    for (int followed = 0;; ++followed) {
        const HText* before = vl_current_htext;
        const int status = HTLoadByProtocol(current.c_str(), anchor, format_out, sink);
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
    return HTGuardAllocation("HTAccess.cpp", "HTLoadDocument",
                             [&] { return loadFollowingRedirections(address, anchor, format_out, sink); });
}

int HTLoadAbsolute(const char* address) { return HTLoadToStream(address, 0, HTOutputStream); }

int HTLoadToStream(const char* address, int, HTStream* sink) {
    if (!address) return 0;
    HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress(address));
    HTAtom* format = HTOutputFormat ? HTOutputFormat : HTAtom_for("www/present");
    return HTLoadDocument(address, anchor, format, sink);
}

HTStream* HTSaveStream(HTParentAnchor* anchor) {
    HTProtocol* protocol = HTAnchor_protocol(anchor);
    return protocol && protocol->save_stream ? protocol->save_stream(anchor) : nullptr;
}

int HTSearch(const char* keywords, HTParentAnchor* here) {
    char* copy = HTStrDup(keywords ? keywords : "", "HTAccess.cpp", "HTSearch");
    char* base = HTAnchor_address(here);
    const std::string address = HTTakeString(HTParse(HTStrip(copy), base, PARSE_ALL_WITHOUT_ANCHOR));
    std::free(base);
    std::free(copy);
    return HTLoadAbsolute(address.c_str());
}
