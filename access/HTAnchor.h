// The registry of document addresses: one parent anchor per document, holding
// what the library learns about it, and named child anchors for the fragments
// inside it. Anchors are made on first use and live for the whole run.
// Addresses and fragment names are looked up without regard to ASCII letter case.
#pragma once

#include "access/HTAtom.h"
#include "access/HTList.h"

struct HText;       // the application's text object for a document
struct HTProtocol;  // the protocol record the load dispatcher chose

struct HTParentAnchor;

// Both anchor kinds begin with these fields, so every operation on an anchor
// accepts either kind.
struct HTAnchor;

// A link from an anchor: its destination and type.
struct HTLink {
    HTAnchor* dest;  // the destination anchor, or null
    HTAtom* type;    // the link type, or null
};

struct HTAnchor {
    HTLink mainLink;         // the first link made from this anchor
    HTList* links;           // further links (HTLink records), made on the second link
    HTParentAnchor* parent;  // the document's anchor; a parent anchor points to itself
};

struct HTParentAnchor : HTAnchor {
    HTList* children;      // child anchors, most recently made first
    HTList* sources;       // anchors that link to this document
    HText* document;       // the document's text object, or null
    char* address;         // the address as registered
    HTAtom* format;        // the document's format, or null
    int isIndex;           // the document is searchable
    char* title;           // or null
    HTList* methods;       // allowed methods (atoms), made on demand
    HTProtocol* protocol;  // chosen when it was last loaded
    char* physical;        // the address actually requested, or null
};

struct HTChildAnchor : HTAnchor {
    char* tag;  // the fragment name, or null
};

// The parent anchor of `address`, or the child anchor for its fragment when it
// has one; made when missing.
HTAnchor* HTAnchor_findAddress(const char* address);
// The child of that name, made when missing (a null or empty tag always makes a
// new one); null for a null parent.
HTChildAnchor* HTAnchor_findChild(HTParentAnchor* parent, const char* tag);
// The child, linked with `ltype` to the anchor of `href` resolved against the
// parent's address when href is not empty.
HTChildAnchor* HTAnchor_findChildAndLink(HTParentAnchor* parent, const char* tag, const char* href,
                                         HTAtom* ltype);

// Links source to destination: 1, or 0 when either is null.
int HTAnchor_link(HTAnchor* source, HTAnchor* destination, HTAtom* type);
// Makes a link of the anchor's links list its main link: 1, or 0 when the record
// is not in the list.
int HTAnchor_makeMainLink(HTAnchor* me, HTLink* movingLink);
HTAnchor* HTAnchor_followMainLink(HTAnchor* me);
HTAnchor* HTAnchor_followTypedLink(HTAnchor* me, HTAtom* type);

// A new heap string: "address#tag" for a child with a tag, else the parent's
// address; null for null.
char* HTAnchor_address(HTAnchor* me);
// Both null, or both equal except for the case of ASCII letters.
bool HTAnchor_equivalent(const char* s, const char* t);
// Moves a child to the head of its parent's children list.
void HTAnchor_makeLastChild(HTChildAnchor* me);
// Frees a parent anchor that has no document and that nothing links to (after
// removing its own links and its children's): true when it was freed.
bool HTAnchor_delete(HTParentAnchor* me);

HTParentAnchor* HTAnchor_parent(HTAnchor* me);
void HTAnchor_setDocument(HTParentAnchor* me, HText* doc);
HText* HTAnchor_document(HTParentAnchor* me);
void HTAnchor_setFormat(HTParentAnchor* me, HTAtom* form);
HTAtom* HTAnchor_format(HTParentAnchor* me);
void HTAnchor_setIndex(HTParentAnchor* me);
int HTAnchor_isIndex(HTParentAnchor* me);
bool HTAnchor_hasChildren(HTParentAnchor* me);
const char* HTAnchor_title(HTParentAnchor* me);
void HTAnchor_setTitle(HTParentAnchor* me, const char* title);
void HTAnchor_appendTitle(HTParentAnchor* me, const char* title);
HTList* HTAnchor_methods(HTParentAnchor* me);
HTProtocol* HTAnchor_protocol(HTParentAnchor* me);
void HTAnchor_setProtocol(HTParentAnchor* me, HTProtocol* protocol);
const char* HTAnchor_physical(HTParentAnchor* me);
void HTAnchor_setPhysical(HTParentAnchor* me, const char* physical);
