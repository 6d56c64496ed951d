#include "access/HTAABrow.h"

#include "access/HTAlert.h"
#include "access/HTString.h"
#include "access/HTUU.h"
#include "access/HTUtils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUnit = "HTAABrow.cpp";

// Nothing here removes a server or a setup, so currentSetup can be set to null without freeing
// what it pointed to.
HTList* serverTable = nullptr;  // every server met in the run, newest first

// The setup of the latest request, and that request (host, port, path): a 401
// reply and the request sent again after it are tied together through them.
HTAASetup* currentSetup = nullptr;
char* currentHostname = nullptr;
// Kept as the caller gave it, before 0 is turned into 80, so 0 and 80 count as different requests
// and merely cause a new lookup.
int currentPortnumber = 80;
char* currentDocname = nullptr;
// Whether the latest request carried credentials. A refusal of one that did
// not (the user gave none, or no scheme could be composed) ends the exchange.
bool credentialsSent = false;

char* composedCredentials = nullptr;  // the last compose_auth_string result
char* composedLine = nullptr;         // the last HTAA_composeAuth result

// Lists hold plain pointers, so the scheme number itself is stored as the pointer value (Basic is
// 2) and must not be dereferenced.
void* schemeItem(HTAAScheme scheme) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(scheme)); }

// Creation and lookup both go through this, so a server stored for port 0 is found again under 80.
int portOrDefault(int portnumber) { return portnumber <= 0 ? 80 : portnumber; }

// The pointer is nulled because the static results are released again on later calls, which would
// otherwise touch freed storage.
void releaseSecret(char*& text) {
    HTWipeAndFree(text);
    text = nullptr;
}

// Replaces a stored secret with a copy of `text`, wiping the old one.
void storeSecret(char*& slot, const char* text, const char* operation) {
    // The old secret goes first, so `text` must not point into `slot`.
    HTWipeAndFree(slot);
    slot = HTStrDup(text, kUnit, operation);
}

// The argument lists parsed from one reply, indexed by scheme number. There is no destructor on
// purpose of ownership: a setup takes the lists over, and release is for replies that are given
// up.
struct SchemeSpecifics {
    HTAssocList* lists[HTAA_MAX_SCHEMES] = {};
    void release() {
        for (auto*& list : lists) {
            HTAssocList_delete(list);
            list = nullptr;
        }
    }
};

// The user's answers for one realm: the password is wiped when they go.
struct Answers {
    HTHeapString username;
    char* password = nullptr;
    ~Answers() { HTWipeAndFree(password); }
};

// The longest part of a realm name a prompt shows.
constexpr std::size_t kShownRealmLength = 80;

// A realm name as a prompt shows it: control characters as blanks, and a name
// longer than a prompt can hold cut (never inside a UTF-8 character) with "...".
std::string shownRealm(const char* realmname) {
    std::string shown = realmname;
    if (shown.size() > kShownRealmLength) {
        std::size_t cut = kShownRealmLength;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
        shown.erase(cut);
        shown += "...";
    }
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return shown;
}

// Asks for a user name (offering `defaultName`) and then a password.
void ask(const std::string& question, const char* defaultName, Answers& answers) {
    answers.username.reset(HTPrompt(question.c_str(), defaultName));
    // A cancelled or empty name skips the second prompt and leaves the password null, which
    // compose_auth_string takes as no answer.
    if (!answers.username || !*answers.username.get()) return;
    answers.password = HTPromptPassword("Enter password to authenticate yourself: ");
}

// base64 of "user:password"; every intermediate copy is wiped.
char* basicCredentials(const char* username, const char* password) {
    const std::size_t userLength = std::strlen(username);
    const std::size_t passwordLength = std::strlen(password);
    // One byte for the colon and none for a terminator, since the encoder is given the length.
    // "ann" and "pw" make 3 + 1 + 2 = 6 bytes, which become 8 characters of base64.
    const std::size_t length = userLength + 1 + passwordLength;
    auto* plain = static_cast<unsigned char*>(HTMalloc(length, kUnit, "compose_auth_string"));
    std::memcpy(plain, username, userLength);
    plain[userLength] = ':';
    std::memcpy(plain + userLength + 1, password, passwordLength);
    auto* coded = static_cast<char*>(HTMalloc(HTUU_encodedLength(length) + 1, kUnit, "compose_auth_string"));
    HTUU_encode(plain, length, coded);
    HTWipe(plain, length);
    std::free(plain);
    return coded;
}

}  // namespace

// Adds a record without looking for an existing one, so callers try HTAAServer_lookup first; a
// second record for the same host would hide the realms of the first.
HTAAServer* HTAAServer_new(const char* hostname, int portnumber) {
    auto* server = static_cast<HTAAServer*>(HTMalloc(sizeof(HTAAServer), kUnit, "HTAAServer_new"));
    server->hostname = HTStrDup(hostname ? hostname : "", kUnit, "HTAAServer_new");
    server->portnumber = portOrDefault(portnumber);
    server->setups = HTList_new();
    server->realms = HTList_new();
    if (!serverTable) serverTable = HTList_new();
    HTList_addObject(serverTable, server);
    return server;
}

HTAAServer* HTAAServer_lookup(const char* hostname, int portnumber) {
    if (!hostname) return nullptr;
    const int port = portOrDefault(portnumber);
    for (void* object : HTListObjects{serverTable}) {
        auto* server = static_cast<HTAAServer*>(object);
        if (server->portnumber == port && std::strcmp(server->hostname, hostname) == 0) return server;
    }
    return nullptr;
}

// Takes over the scheme list and the argument lists only when it succeeds. On a null return (no
// server, or an empty template) they still belong to the caller, which has to release them.
HTAASetup* HTAASetup_new(HTAAServer* server, const char* tmplate, HTList* valid_schemes,
                         HTAssocList** scheme_specifics) {
    if (!server || !tmplate || !*tmplate) return nullptr;
    auto* setup = static_cast<HTAASetup*>(HTMalloc(sizeof(HTAASetup), kUnit, "HTAASetup_new"));
    setup->server = server;
    setup->path_template = HTStrDup(tmplate, kUnit, "HTAASetup_new");
    setup->valid_schemes = valid_schemes;
    for (int i = 0; i < HTAA_MAX_SCHEMES; ++i)
        setup->scheme_specifics[i] = scheme_specifics ? scheme_specifics[i] : nullptr;
    setup->retry = 0;
    HTList_addObject(server->setups, setup);
    return setup;
}

HTAASetup* HTAASetup_lookup(const char* hostname, int portnumber, const char* docname) {
    HTAAServer* server = HTAAServer_lookup(hostname, portnumber);
    if (!server || !docname) return nullptr;
    // The newest setup is tried first, so where two templates cover the same path the later one
    // wins.
    for (void* object : HTListObjects{server->setups}) {
        auto* setup = static_cast<HTAASetup*>(object);
        if (HTAA_templateMatch(setup->path_template, docname)) return setup;
    }
    return nullptr;
}

// The old lists are deleted before the new pointers are stored, so the incoming array must not
// contain the setup's own lists. A null array leaves each slot empty.
void HTAASetup_updateSchemeSpecifics(HTAASetup* setup, HTAssocList** scheme_specifics) {
    if (!setup) return;
    for (int i = 0; i < HTAA_MAX_SCHEMES; ++i) {
        HTAssocList_delete(setup->scheme_specifics[i]);
        setup->scheme_specifics[i] = scheme_specifics ? scheme_specifics[i] : nullptr;
    }
}

HTAARealm* HTAARealm_lookup(HTList* realm_table, const char* realmname) {
    if (!realmname) return nullptr;
    for (void* object : HTListObjects{realm_table}) {
        auto* realm = static_cast<HTAARealm*>(object);
        if (std::strcmp(realm->realmname, realmname) == 0) return realm;
    }
    return nullptr;
}

HTAARealm* HTAARealm_new(HTList* realm_table, const char* realmname, const char* username,
                         const char* password) {
    HTAARealm* realm = HTAARealm_lookup(realm_table, realmname);
    if (!realm) {
        realm = static_cast<HTAARealm*>(HTMalloc(sizeof(HTAARealm), kUnit, "HTAARealm_new"));
        realm->realmname = HTStrDup(realmname ? realmname : "", kUnit, "HTAARealm_new");
        // The storage comes from HTMalloc, and storeSecret frees whatever its slot holds, so the
        // fields need a null before the first store.
        realm->username = nullptr;
        realm->password = nullptr;
        HTList_addObject(realm_table, realm);
    }
    if (username) HTSACopy(&realm->username, username);
    if (password) storeSecret(realm->password, password, "HTAARealm_new");
    return realm;
}

// The order in the braces is the preference. A server that names Pubkey first and Basic second
// still gets Basic.
HTAAScheme HTAA_selectScheme(HTAASetup* setup) {
    if (setup)
        for (HTAAScheme scheme :
             {HTAAScheme::Basic, HTAAScheme::Pubkey, HTAAScheme::KerberosV4, HTAAScheme::KerberosV5})
            if (HTList_indexOf(setup->valid_schemes, schemeItem(scheme)) >= 0) return scheme;
    return HTAAScheme::Basic;
}

char* compose_auth_string(HTAAScheme scheme, HTAASetup* setup) {
    releaseSecret(composedCredentials);
    composedCredentials = HTStrDup("", kUnit, "compose_auth_string");
    // Only Basic is composed: the Pubkey scheme defines no encoding of its text.
    if (scheme != HTAAScheme::Basic || !setup || !setup->server) return composedCredentials;
    HTAssocList* arguments = setup->scheme_specifics[static_cast<int>(scheme)];
    const char* realmname = HTAssocList_lookup(arguments, "realm");
    if (!arguments || !realmname) return composedCredentials;

    HTAAServer* server = setup->server;
    const char* host = server->hostname && *server->hostname ? server->hostname : "??";
    HTAARealm* realm = HTAARealm_lookup(server->realms, realmname);
    Answers answers;
    const char* username = nullptr;
    const char* password = nullptr;
    if (realm && realm->username && realm->password && !setup->retry) {
        username = realm->username;
        password = realm->password;
    } else {
        // A realm met for the first time (or whose prompt was cancelled), or a
        // retry after a refusal, which offers the user name given before.
        const bool again = realm && realm->username && setup->retry;
        ask(HTSprintf(again ? "Enter username for %s at %s: "
                            : "Document is protected.\nEnter username for %s at %s: ",
                      shownRealm(realmname).c_str(), host),
            again ? realm->username : nullptr, answers);
        // A realm keeps only what the user gave: a cancelled prompt stores nothing.
        if (!answers.username || !*answers.username.get() || !answers.password) return composedCredentials;
        realm = HTAARealm_new(server->realms, realmname, answers.username.get(), answers.password);
        username = realm->username;
        password = realm->password;
    }
    releaseSecret(composedCredentials);
    composedCredentials = basicCredentials(username, password);
    return composedCredentials;
}

// Both earlier results are wiped first, so a line obtained from a previous call is no longer valid
// even when this one returns null.
char* HTAA_composeAuth(const char* hostname, int portnumber, const char* docname) {
    releaseSecret(composedLine);
    releaseSecret(composedCredentials);
    // When the same request is sent again, the setup picked by HTAA_shouldRetryWithAuth is kept
    // along with its retry mark. Another host, port or path forces a new search by template.
    const bool same = hostname && docname && currentHostname && currentDocname &&
                      portnumber == currentPortnumber && std::strcmp(hostname, currentHostname) == 0 &&
                      std::strcmp(docname, currentDocname) == 0;
    if (!same) {
        currentPortnumber = portnumber;
        HTSACopy(&currentHostname, hostname);
        HTSACopy(&currentDocname, docname);
    }
    // Cleared ahead of the early returns and set only once a line is complete, so a request that
    // goes out without one is recorded as such.
    credentialsSent = false;
    // After a refusal was given up currentSetup is null, so even a repeated request searches the
    // table and can find a setup made earlier.
    if (!currentSetup || !same) currentSetup = HTAASetup_lookup(hostname, portnumber, docname);
    if (!currentSetup) return nullptr;

    const HTAAScheme scheme = HTAA_selectScheme(currentSetup);
    const char* credentials = nullptr;
    if (scheme == HTAAScheme::Basic) {
        credentials = compose_auth_string(scheme, currentSetup);
    } else {
        HTAlert(HTSprintf("%s %s `%s'", "This client doesn't know how to compose authentication",
                          "information for scheme", HTAAScheme_name(scheme))
                    .c_str());
    }
    // The retry mark lasts for one attempt. Left set, it would make each later request under this
    // setup prompt again.
    currentSetup->retry = 0;
    if (!credentials || !*credentials) return nullptr;

    const char* name = HTAAScheme_name(scheme);
    // For Basic with 8 characters of credentials this is 15 + 5 + 1 + 8 = 29, and the allocation
    // adds one for the terminator.
    const std::size_t length =
        std::strlen("Authorization: ") + std::strlen(name) + 1 + std::strlen(credentials);
    composedLine = static_cast<char*>(HTMalloc(length + 1, kUnit, "HTAA_composeAuth"));
    std::strcpy(composedLine, "Authorization: ");
    std::strcat(composedLine, name);
    std::strcat(composedLine, " ");
    std::strcat(composedLine, credentials);
    releaseSecret(composedCredentials);
    credentialsSent = true;
    return composedLine;
}

// The pointers and credentialsSent stay as they are, so a refusal that arrives afterwards is still
// recognised as one of a request with credentials.
void HTAA_clearAuth() {
    // Wiped in place; the storage itself goes at the next call.
    for (char* text : {composedLine, composedCredentials})
        if (text) HTWipe(text, std::strlen(text));
}

// Collects the schemes, their arguments and an optional template from the headers, then takes one
// of three ways. Without a current setup it makes one and asks for another attempt. If the refused
// request carried no credentials it gives up. Otherwise it refreshes the setup's arguments and
// lets the user decide.
int HTAA_shouldRetryWithAuth(char* start_of_headers, int length, int soc) {
    HTAA_setupReader(start_of_headers, length, soc);
    HTList* validSchemes = nullptr;
    SchemeSpecifics specifics;
    HTHeapString tmplate;
    int usable = 0;

    while (char* raw = HTAA_getUnfoldedLine()) {
        HTHeapString line(raw);
        if (!*raw) break;  // the end of the headers
        char* colon = std::strchr(raw, ':');
        if (!colon) continue;
        char* cursor = colon + 1;
        // The line is cut just after the colon for the two comparisons, then restored so that the
        // value can be read. With nothing after the colon, the character saved is the terminator
        // itself, so the write stays inside the string.
        const char saved = *cursor;
        *cursor = '\0';
        const bool authenticate = HTStrCaseComp(raw, "WWW-Authenticate:") == 0;
        const bool protection = HTStrCaseComp(raw, "WWW-Protection-Template:") == 0;
        *cursor = saved;
        if (!authenticate && !protection) continue;
        // Moves the cursor past the first word. For an authenticate line that word is the scheme,
        // and the rest goes to HTAA_parseArgList.
        const char* word = HTNextField(&cursor);
        if (protection) {
            if (word) tmplate.reset(HTStrDup(word, kUnit, "HTAA_shouldRetryWithAuth"));
            continue;
        }
        const HTAAScheme scheme = HTAAScheme_enum(word);
        if (scheme == HTAAScheme::Unknown) continue;
        if (!validSchemes) validSchemes = HTList_new();
        // A scheme named on two lines is listed once, and the arguments of the later line replace
        // those of the earlier.
        if (HTList_indexOf(validSchemes, schemeItem(scheme)) < 0)
            HTList_addObject(validSchemes, schemeItem(scheme));
        HTAssocList*& slot = specifics.lists[static_cast<int>(scheme)];
        HTAssocList_delete(slot);
        slot = HTAA_parseArgList(cursor);
        ++usable;
    }

    // Frees what was parsed from this reply, so it must not run once a setup has taken the lists
    // over.
    auto refuse = [&] {
        HTList_delete(validSchemes);
        specifics.release();
        currentSetup = nullptr;
        return 0;
    };
    if (usable == 0) return refuse();

    if (!currentSetup) {
        // A first refusal: the server protects this path; ask again with credentials.
        if (!currentHostname) return refuse();
        // Reusing the server record keeps its realms, so a new setup may find answers the user has
        // already given.
        HTAAServer* server = HTAAServer_lookup(currentHostname, currentPortnumber);
        if (!server) server = HTAAServer_new(currentHostname, currentPortnumber);
        HTHeapString made;
        if (!tmplate) made.reset(make_template(currentDocname));
        currentSetup =
            HTAASetup_new(server, tmplate ? tmplate.get() : made.get(), validSchemes, specifics.lists);
        if (!currentSetup) return refuse();
        HTAlert("Access without authorization denied -- retrying");
        return 1;
    }

    // A request without credentials refused again: the user gave none, or none
    // could be composed. The server's own page is shown.
    if (!credentialsSent) return refuse();

    // The credentials were refused.
    HTList_delete(validSchemes);
    // The setup keeps the scheme list it was made with, so the new one has just been deleted. The
    // argument lists now belong to the setup and are not released here.
    HTAASetup_updateSchemeSpecifics(currentSetup, specifics.lists);
    if (HTConfirm("Authorization failed.  Retry?")) {
        // Makes compose_auth_string prompt again, offering the earlier user name, instead of
        // repeating the refused answers.
        currentSetup->retry = 1;
        return 1;
    }
    // The setup stays in its server's list, where a later request can find it by template.
    currentSetup = nullptr;
    return 0;
}
