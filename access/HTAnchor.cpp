/*
 * Keeps a hash table of parent anchors, found by address, and the graph of links between anchors.
 * A lookup splits an address into document and fragment, finds or makes the parent, then the child
 * under it. Each link is recorded at its source and again in the destination document's sources,
 * and the two sides must change together. Deletion spreads along links: dropping one can delete
 * the document it led to, which drops its own links in turn.
 */
#include "access/HTAnchor.h"

#include "access/HTParse.h"
#include "access/HTString.h"
#include "access/HTUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUnit = "HTAnchor.cpp";
constexpr int kBuckets = 101;

// The registry: each bucket lists the parent anchors whose addresses hash there.
HTList** registry = nullptr;

// Letter case is folded before hashing, so that every spelling of an address
// that HTAnchor_equivalent accepts lands in the same bucket.
int bucketOf(const char* address) {
    unsigned hash = 0;
    // Reducing at each step keeps the hash below 101, however long the address. For "12", bytes 49
    // and 50, it is 49, then 49 * 3 + 50 = 197, which leaves 96.
    for (const char* p = address; *p; ++p)
        hash = (hash * 3 + static_cast<unsigned char>(HTFoldCase(*p))) % kBuckets;
    return static_cast<int>(hash);
}

// Returns the slot by reference so that findParent can store a new list in it. A slot stays null
// until an address hashes there.
HTList*& bucketFor(const char* address) {
    if (!registry) {
        registry = static_cast<HTList**>(HTMalloc(kBuckets * sizeof(HTList*), kUnit, "HTAnchor_findAddress"));
        std::fill(registry, registry + kBuckets, nullptr);
    }
    return registry[bucketOf(address)];
}

template <typename Anchor>
Anchor* newZeroedAnchor(const char* operation) {
    auto* anchor = static_cast<Anchor*>(HTMalloc(sizeof(Anchor), kUnit, operation));
    *anchor = Anchor{};
    return anchor;
}

HTParentAnchor* newParent(const char* address) {
    auto* parent = newZeroedAnchor<HTParentAnchor>("HTAnchor_findAddress");
    // Pointing at itself is what marks a parent: isParent tests it, and code given either kind of
    // anchor reaches the document through `parent`.
    parent->parent = parent;
    parent->address = HTStrDup(address, kUnit, "HTAnchor_findAddress");
    return parent;
}

// Finds or makes the parent anchor of an address that carries no fragment.
HTParentAnchor* findParent(const char* address) {
    HTList*& bucket = bucketFor(address);
    if (!bucket) bucket = HTList_new();
    for (void* object : HTListObjects{bucket}) {
        auto* parent = static_cast<HTParentAnchor*>(object);
        if (HTAnchor_equivalent(parent->address, address)) return parent;
    }
    HTParentAnchor* parent = newParent(address);
    HTList_addObject(bucket, parent);
    return parent;
}

bool isParent(const HTAnchor* anchor) { return anchor == anchor->parent; }

// Parents whose deletion is under way: a link cycle leads back to them, and a
// nested delete must neither free them nor walk their lists again.
std::vector<HTParentAnchor*> beingDeleted;

bool isBeingDeleted(HTParentAnchor* parent) {
    return std::find(beingDeleted.begin(), beingDeleted.end(), parent) != beingDeleted.end();
}

// Takes away the link from `source` to `destination`: the destination's
// document no longer counts the source among those linking to it, and is
// deleted when it has no document.
void dropLinkTo(HTAnchor* source, HTAnchor* destination) {
    if (!destination) return;
    HTParentAnchor* target = destination->parent;
    // A link to a fragment counts for the whole document, so the entry sits in the parent's list.
    // It must go before the delete below, which frees a target only when its sources are empty.
    HTList_removeObject(target->sources, source);
    if (!target->document) HTAnchor_delete(target);
}

// Each link is detached from the anchor before its destination is dropped, because dropLinkTo can
// start further deletions and must not leave a link here to a freed anchor.
void removeLinks(HTAnchor* me) {
    HTAnchor* mainDestination = me->mainLink.dest;
    me->mainLink = HTLink{};
    dropLinkTo(me, mainDestination);
    while (auto* link = static_cast<HTLink*>(HTList_removeHead(me->links))) {
        HTAnchor* destination = link->dest;
        std::free(link);
        dropLinkTo(me, destination);
    }
}

void freeParent(HTParentAnchor* me) {
    while (auto* child = static_cast<HTChildAnchor*>(HTList_removeHead(me->children))) {
        removeLinks(child);
        HTList_delete(child->links);
        std::free(child->tag);
        std::free(child);
    }
    HTList_delete(me->children);
    HTList_delete(me->sources);
    HTList_delete(me->links);
    HTList_delete(me->methods);
    // The bucket is found by hashing the address, so this must come before the address is freed.
    HTList_removeObject(bucketFor(me->address), me);
    std::free(me->address);
    std::free(me->title);
    std::free(me->physical);
    std::free(me);
}

HTAnchor* findAnchor(const char* address) {
    const std::string tag = HTTakeString(HTParse(address, "", PARSE_ANCHOR));
    if (!tag.empty()) {
        const std::string document = HTTakeString(HTParse(address, "", PARSE_ALL_WITHOUT_ANCHOR));
        return HTAnchor_findChild(findParent(document.c_str()), tag.c_str());
    }
    return findParent(address);
}

HTChildAnchor* findChildAndLink(HTParentAnchor* parent, const char* tag, const char* href, HTAtom* ltype) {
    HTChildAnchor* child = HTAnchor_findChild(parent, tag);
    // Called again with the same tag, this adds a further link to the existing child and keeps the
    // earlier one.
    if (child && href && *href) {
        const std::string target = HTTakeString(HTParse(href, parent->address, PARSE_ALL));
        HTAnchor_link(child, HTAnchor_findAddress(target.c_str()), ltype);
    }
    return child;
}

char* addressOf(HTAnchor* me) {
    std::string address = me->parent->address;
    if (!isParent(me)) {
        const char* tag = static_cast<HTChildAnchor*>(me)->tag;
        if (tag && *tag) address.append("#").append(tag);
    }
    return HTStrDup(address.c_str(), kUnit, "HTAnchor_address");
}

// Sources are tested after the parent's own links are gone, so a link from the parent to itself
// does not keep it. If sources remain, the anchor stays registered but has lost its own and its
// children's links. The mark must come before the first removeLinks: when A and B link to each
// other and have no documents, deleting A drops B, whose removed link leads back to A;
// HTAnchor_delete refuses A there, B is freed, and then A.
bool deleteParent(HTParentAnchor* me) {
    beingDeleted.push_back(me);
    removeLinks(me);
    bool freed = false;
    if (!HTList_isEmpty(me->sources)) {
        for (void* object : HTListObjects{me->children}) removeLinks(static_cast<HTAnchor*>(object));
    } else {
        freed = true;
    }
    // Still marked while it is freed: a child's link may lead back to it.
    if (freed) freeParent(me);
    beingDeleted.erase(std::find(beingDeleted.begin(), beingDeleted.end(), me));
    return freed;
}

}  // namespace

bool HTAnchor_equivalent(const char* s, const char* t) {
    if (!s || !t) return !s && !t;
    for (; *s && *t; ++s, ++t)
        if (HTFoldCase(*s) != HTFoldCase(*t)) return false;
    // The loop stops at the end of the shorter string, so "ab" against "abc" compares the
    // terminator with 'c' and fails.
    return *s == *t;
}

HTChildAnchor* HTAnchor_findChild(HTParentAnchor* parent, const char* tag) {
    if (!parent) return nullptr;
    if (!parent->children) {
        parent->children = HTList_new();
    } else if (tag && *tag) {
        for (void* object : HTListObjects{parent->children}) {
            auto* child = static_cast<HTChildAnchor*>(object);
            if (HTAnchor_equivalent(child->tag, tag)) return child;
        }
    }
    auto* child = newZeroedAnchor<HTChildAnchor>("HTAnchor_findChild");
    HTList_addObject(parent->children, child);
    child->parent = parent;
    child->tag = HTStrDup(tag, kUnit, "HTAnchor_findChild");
    return child;
}

// The first destination is held in the anchor itself, later ones in heap records. Duplicates are
// not filtered: linking twice to one document enters the source twice in its sources, one entry
// per link.
int HTAnchor_link(HTAnchor* source, HTAnchor* destination, HTAtom* type) {
    if (!source || !destination) return 0;
    if (!source->mainLink.dest) {
        source->mainLink = HTLink{destination, type};
    } else {
        auto* link = static_cast<HTLink*>(HTMalloc(sizeof(HTLink), kUnit, "HTAnchor_link"));
        *link = HTLink{destination, type};
        if (!source->links) source->links = HTList_new();
        HTList_addObject(source->links, link);
    }
    HTParentAnchor* target = destination->parent;
    if (!target->sources) target->sources = HTList_new();
    HTList_addObject(target->sources, source);
    return 1;
}

// The same links exist before and after, so the destinations' sources need no change. The given
// record is copied into the anchor and freed, so the caller's pointer is invalid after success.
int HTAnchor_makeMainLink(HTAnchor* me, HTLink* movingLink) {
    if (!me || !movingLink || HTList_indexOf(me->links, movingLink) < 0) return 0;
    auto* former = static_cast<HTLink*>(HTMalloc(sizeof(HTLink), kUnit, "HTAnchor_makeMainLink"));
    HTList_removeObject(me->links, movingLink);
    *former = me->mainLink;
    HTList_addObject(me->links, former);
    me->mainLink = *movingLink;
    std::free(movingLink);
    return 1;
}

HTAnchor* HTAnchor_followMainLink(HTAnchor* me) { return me ? me->mainLink.dest : nullptr; }

// Types match by pointer, which works because HTAtom_for gives one record per name. The main link
// is tried first, then the list from its head.
HTAnchor* HTAnchor_followTypedLink(HTAnchor* me, HTAtom* type) {
    if (!me) return nullptr;
    if (me->mainLink.dest && me->mainLink.type == type) return me->mainLink.dest;
    for (void* object : HTListObjects{me->links}) {
        const auto* link = static_cast<HTLink*>(object);
        if (link->type == type) return link->dest;
    }
    return nullptr;
}

// The children list runs newest first, so its head is the last child. Adding only after a
// successful removal keeps out an anchor that was not listed.
void HTAnchor_makeLastChild(HTChildAnchor* me) {
    if (!me || isParent(me)) return;
    HTList* children = me->parent->children;
    if (HTList_removeObject(children, me)) HTList_addObject(children, me);
}

HTAnchor* HTAnchor_findAddress(const char* address) {
    return HTGuardAllocation(kUnit, "HTAnchor_findAddress",
                             [&] { return findAnchor(address ? address : ""); });
}

HTChildAnchor* HTAnchor_findChildAndLink(HTParentAnchor* parent, const char* tag, const char* href,
                                         HTAtom* ltype) {
    return HTGuardAllocation(kUnit, "HTAnchor_findChildAndLink",
                             [&] { return findChildAndLink(parent, tag, href, ltype); });
}

char* HTAnchor_address(HTAnchor* me) {
    if (!me) return nullptr;
    return HTGuardAllocation(kUnit, "HTAnchor_address", [&] { return addressOf(me); });
}

// An anchor with a document is refused with its links untouched. Refusing one already being
// deleted is what ends the recursion through a link cycle.
bool HTAnchor_delete(HTParentAnchor* me) {
    if (!me || me->document || isBeingDeleted(me)) return false;
    return HTGuardAllocation(kUnit, "HTAnchor_delete", [&] { return deleteParent(me); });
}

HTParentAnchor* HTAnchor_parent(HTAnchor* me) { return me ? me->parent : nullptr; }

// Stores only the pointer: a former text object is not freed here, and setting null does not
// itself delete the anchor.
void HTAnchor_setDocument(HTParentAnchor* me, HText* doc) {
    if (me) me->document = doc;
}
HText* HTAnchor_document(HTParentAnchor* me) { return me ? me->document : nullptr; }

void HTAnchor_setFormat(HTParentAnchor* me, HTAtom* form) {
    if (me) me->format = form;
}
HTAtom* HTAnchor_format(HTParentAnchor* me) { return me ? me->format : nullptr; }

void HTAnchor_setIndex(HTParentAnchor* me) {
    if (me) me->isIndex = 1;
}
int HTAnchor_isIndex(HTParentAnchor* me) { return me ? me->isIndex : 0; }

bool HTAnchor_hasChildren(HTParentAnchor* me) { return me && !HTList_isEmpty(me->children); }

const char* HTAnchor_title(HTParentAnchor* me) { return me ? me->title : nullptr; }

// The title is the anchor's own heap string, released in freeParent, so callers must not free what
// HTAnchor_title returns.
void HTAnchor_setTitle(HTParentAnchor* me, const char* title) {
    if (me) HTSACopy(&me->title, title);
}

void HTAnchor_appendTitle(HTParentAnchor* me, const char* title) {
    if (me) HTSACat(&me->title, title);
}

HTList* HTAnchor_methods(HTParentAnchor* me) {
    if (!me) return nullptr;
    if (!me->methods) me->methods = HTList_new();
    return me->methods;
}

HTProtocol* HTAnchor_protocol(HTParentAnchor* me) { return me ? me->protocol : nullptr; }

// The record is borrowed: freeParent does not release it.
void HTAnchor_setProtocol(HTParentAnchor* me, HTProtocol* protocol) {
    if (me) me->protocol = protocol;
}

const char* HTAnchor_physical(HTParentAnchor* me) { return me ? me->physical : nullptr; }

void HTAnchor_setPhysical(HTParentAnchor* me, const char* physical) {
    if (me) HTSACopy(&me->physical, physical);
}
