// Access authorisation, client side: the "Authorization:" line the HTTP client
// sends, and the decision to send a request again after a 401 reply.
//
// Servers are known by host and port (the origin server, also through a proxy);
// each has protection setups (a path template with the schemes and arguments its
// server asked for) and realms (a user name and password, asked for once and
// reused for the run). Only the Basic scheme is composed.
#pragma once

#include "access/HTAAUtil.h"
#include "access/HTList.h"

struct HTAAServer;

struct HTAASetup {
    HTAAServer* server;                               // the server it belongs to
    char* path_template;                              // owned
    HTList* valid_schemes;                            // HTAAScheme values, as pointers
    HTAssocList* scheme_specifics[HTAA_MAX_SCHEMES];  // by scheme; each null or owned
    char retry;                                       // the last attempt failed and the user asked to retry
};

struct HTAARealm {
    char* realmname;  // owned
    char* username;   // owned; null until the user gave one
    char* password;   // owned; null until the user gave one
};

struct HTAAServer {
    char* hostname;  // owned
    int portnumber;  // 80 when given as 0 or less
    HTList* setups;  // of HTAASetup, newest first
    HTList* realms;  // of HTAARealm
};

// The line "Authorization: <scheme> <credentials>" for a request to host:port/path
// (the path without its leading "/"), or null when no setup applies or no
// credentials were given. The text belongs to this unit and lives until the
// next call or HTAA_clearAuth.
char* HTAA_composeAuth(const char* hostname, int portnumber, const char* docname);

// Wipes the last line and credentials once the caller has copied the line: the
// text is then empty (all its bytes zero) until the next call.
void HTAA_clearAuth();

// After a 401 reply: `start_of_headers` holds the `length` bytes already read
// after the status line; the rest of the reply is still on `soc`. True when the
// request is to be sent again with credentials. What the header reader took off
// the socket stays with it for HTAA_takeReaderBytes.
int HTAA_shouldRetryWithAuth(char* start_of_headers, int length, int soc);

HTAAServer* HTAAServer_new(const char* hostname, int portnumber);
HTAAServer* HTAAServer_lookup(const char* hostname, int portnumber);

HTAASetup* HTAASetup_new(HTAAServer* server, const char* tmplate, HTList* valid_schemes,
                         HTAssocList** scheme_specifics);
HTAASetup* HTAASetup_lookup(const char* hostname, int portnumber, const char* docname);
// Releases the setup's argument lists and takes over the `HTAA_MAX_SCHEMES` new ones.
void HTAASetup_updateSchemeSpecifics(HTAASetup* setup, HTAssocList** scheme_specifics);

HTAARealm* HTAARealm_lookup(HTList* realm_table, const char* realmname);
// The realm of that name (made and added when missing); a given user name or
// password replaces the stored one.
HTAARealm* HTAARealm_new(HTList* realm_table, const char* realmname, const char* username,
                         const char* password);

// The first of Basic, Pubkey, KerberosV4 and KerberosV5 the setup allows; Basic
// when it allows none of them.
HTAAScheme HTAA_selectScheme(HTAASetup* setup);

// The credentials for `scheme` under `setup`, asking the user when the realm has
// none yet or a retry was asked for; empty when none can be made. The text
// belongs to this unit and lives until the next call.
char* compose_auth_string(HTAAScheme scheme, HTAASetup* setup);
