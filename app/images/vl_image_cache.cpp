/*
 * Stores decoded images by URL and purges old ones to hold their pixel data near a limit in
 * kilobytes. vl_cache_data finds or makes the history node and its record, vl_set_cd_data swaps
 * the image, and vl_add_cd_to_cached_cd_array makes room before it takes a slot. A lookup goes
 * through the history node and not through the array, which serves counting and purging. The image
 * and kilobyte totals have to change together with the array, so a record enters or leaves it
 * through the add and remove functions.
 */
#include "app/images/vl_image_cache.h"
#include "app/vl_memory.h"

#include "access/HTUtils.h"
#include "app/history/vl_global_history.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/core/HTMLImages.h"
#include "app/vl_resources.h"
#include "app/vl_url.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace {

constexpr int kGrowth = 10;

// The records that hold an image; empty slots are null and may sit anywhere.
vl_cache_record** cached_cd_array = nullptr;
int size_of_cached_cd_array = 0;
int num_in_cached_cd_array = 0;
int kbytes_in_cached_cd_array = 0;

// Records whose data was purged. A widget may still show one, so the record
// itself is never freed; it is kept here, once each, for the whole run.
std::unordered_set<InlineImage*>& purgedRecords() {
    static auto* records = new std::unordered_set<InlineImage*>;
    return *records;
}

int access_counter = 0;
// Records stamped at or above this value are protected. Its initial 0 covers stamps from 0 up, so
// nothing is purged for room until vl_set_nuke_threshold has run.
int dont_nuke_after_me = 0;

void stamp(vl_cache_record* record) { record->last_access = access_counter++; }

int findSlot(const vl_cache_record* record) {
    for (int i = 0; i < size_of_cached_cd_array; ++i)
        if (cached_cd_array[i] == record) return i;
    return -1;
}

int firstEmptySlot() {
    for (int i = 0; i < size_of_cached_cd_array; ++i)
        if (!cached_cd_array[i]) return i;
    return -1;
}

bool protectedFromPurge(const vl_cache_record* record) { return record->last_access >= dont_nuke_after_me; }

// Purges the oldest unprotected images until `incoming` more kilobytes fit.
void makeRoomFor(int incoming) {
    if (kbytes_in_cached_cd_array + incoming <= vl_resources.imageCacheSize) return;
    // Sorting brings the oldest records to the front, so the walk purges them first. Protected
    // records are passed over, and the total may therefore still be above the limit when the walk
    // ends.
    vl_sort_cached_cd_array();
    for (int i = 0;
         i < size_of_cached_cd_array && kbytes_in_cached_cd_array + incoming > vl_resources.imageCacheSize;
         ++i) {
        vl_cache_record* record = cached_cd_array[i];
        if (!record) break;  // sorted: only empty slots follow
        if (!protectedFromPurge(record)) vl_uncache_cd(record);
    }
}

}  // namespace

int vl_kbytes_in_image_data(const InlineImage* image) {
    if (!image) return 0;
    // Widened before multiplying so that large dimensions do not overflow int. 640 by 480 is
    // 307200 pixels, or 300 kilobytes; 16 by 16 gives 0 and is raised to 1.
    const long long pixels = static_cast<long long>(image->width) * image->height;
    const long long kbytes = pixels >> 10;
    return kbytes < 1 ? 1 : static_cast<int>(std::min<long long>(kbytes, 0x7fffffff));
}

int vl_free_image_info(InlineImage* image) {
    if (!image) return 0;
    std::free(image->reds);
    std::free(image->greens);
    std::free(image->blues);
    std::free(image->pixel_bytes);
    // The image outlives its data, so the pointers must not dangle: a repeated call then frees
    // only nulls, and ImageResolve can tell that the pixels are gone.
    image->reds = image->greens = image->blues = nullptr;
    image->pixel_bytes = nullptr;
    return 1;
}

void vl_init_cached_cd_array() {
    cached_cd_array = static_cast<vl_cache_record**>(
        vl_realloc(cached_cd_array, kGrowth * sizeof(vl_cache_record*), "vl_init_cached_cd_array"));
    std::fill_n(cached_cd_array, kGrowth, nullptr);
    size_of_cached_cd_array = kGrowth;
    num_in_cached_cd_array = 0;
    kbytes_in_cached_cd_array = 0;
}

void vl_grow_cached_cd_array() {
    const int grown = size_of_cached_cd_array + kGrowth;
    cached_cd_array = static_cast<vl_cache_record**>(
        vl_realloc(cached_cd_array, grown * sizeof(vl_cache_record*), "vl_grow_cached_cd_array"));
    std::fill(cached_cd_array + size_of_cached_cd_array, cached_cd_array + grown, nullptr);
    size_of_cached_cd_array = grown;
}

int vl_compare_cd(const vl_cache_record* a, const vl_cache_record* b) {
    if (!a || !b) return (a ? 0 : 1) - (b ? 0 : 1);  // empty slots last, alike when both empty
    if (a->last_access != b->last_access) return a->last_access < b->last_access ? -1 : 1;
    return 0;
}

int vl_sort_cached_cd_array() {
    if (!cached_cd_array || num_in_cached_cd_array == 0) return 0;
    std::stable_sort(
        cached_cd_array, cached_cd_array + size_of_cached_cd_array,
        [](const vl_cache_record* a, const vl_cache_record* b) { return vl_compare_cd(a, b) < 0; });
    return 1;
}

int vl_remove_cd_from_cached_cd_array(vl_cache_record* record) {
    if (!cached_cd_array || !record) return 0;
    const int slot = findSlot(record);
    if (slot < 0) return 0;
    // Takes off the figure added at storing, not a new calculation, so the total stays exact even
    // if the dimensions have changed since.
    kbytes_in_cached_cd_array -= record->kbytes;
    record->kbytes = 0;
    vl_free_image_info(record->image);
    if (record->image) purgedRecords().insert(record->image);
    cached_cd_array[slot] = nullptr;
    --num_in_cached_cd_array;
    return 1;
}

int vl_add_cd_to_cached_cd_array(vl_cache_record* record) {
    const int size = vl_kbytes_in_image_data(record->image);
    if (!cached_cd_array)
        vl_init_cached_cd_array();
    else if (findSlot(record) >= 0)
        return 1;

    // Must come before the search for a slot: purging sorts the array and empties slots, so an
    // index found earlier could point at another record.
    makeRoomFor(size);

    int slot = firstEmptySlot();
    if (slot < 0) {
        // With every slot taken, the first new slot has the old size as its index: 10 full slots
        // grow to 20 and the record goes into slot 10.
        slot = size_of_cached_cd_array;
        vl_grow_cached_cd_array();
    }
    cached_cd_array[slot] = record;
    ++num_in_cached_cd_array;
    record->kbytes = size;
    kbytes_in_cached_cd_array += size;
    return 1;
}

int vl_uncache_cd(vl_cache_record* record) {
    vl_remove_cd_from_cached_cd_array(record);
    record->image = nullptr;
    return 1;
}

int vl_set_cd_data(vl_cache_record* record, InlineImage* image) {
    if (vl_resources.imageCacheSize <= 0) vl_resources.imageCacheSize = 1;
    if (!image) return vl_uncache_cd(record);
    // A different image gives back its kilobytes first. The same image keeps its slot and its
    // count and just gets a new stamp.
    if (record->image && record->image != image) vl_uncache_cd(record);
    record->image = image;
    stamp(record);
    return vl_add_cd_to_cached_cd_array(record);
}

InlineImage* vl_fetch_cached_image_data(const char* url) {
    vl_gh_node* node = vl_history_find(url);
    if (!node || !node->cache_record || !node->cache_record->image) return nullptr;
    stamp(node->cache_record);
    return node->cache_record->image;
}

int vl_cache_data(const char* url, InlineImage* image, int mode) {
    vl_gh_node* node = vl_history_find(url);
    if (!node) {
        vl_history_insert(vl_history_hash(url), url);
        node = vl_history_find(url);
    }
    if (!node->cache_record) {
        node->cache_record =
            static_cast<vl_cache_record*>(vl_malloc(sizeof(vl_cache_record), "vl_cache_data"));
        *node->cache_record = {nullptr, 0, 0};
    }
    if (mode == 0) vl_set_cd_data(node->cache_record, image);
    return 1;
}

int vl_image_cache_trim() {
    if (vl_resources.imageCacheSize <= 0) vl_resources.imageCacheSize = 1;
    if (cached_cd_array) makeRoomFor(0);
    return 1;
}

int vl_set_nuke_threshold() {
    // The counter holds the next stamp to be given: at 7, images stamped 0 to 6 become purgeable
    // and one used from now on is protected.
    dont_nuke_after_me = access_counter;
    return 1;
}

int vl_flush_image_sources(char** sources, int count, const char* base) {
    for (int i = 0; i < count; ++i) {
        if (!sources[i]) continue;
        char* url = vl_url_canonical(sources[i], base);
        // Looked up first because vl_cache_data would add an unknown URL to the history.
        if (vl_fetch_cached_image_data(url)) vl_cache_data(url, nullptr, 0);
        std::free(url);
    }
    return 1;
}

// Does not consult the protection of recent images, so those of the displayed page go as well.
int vl_image_cache_purge_all() {
    for (const vl_gh_bucket& bucket : vl_history_table)
        for (vl_gh_node* node = bucket.first; node; node = node->next)
            if (node->cache_record && node->cache_record->image) vl_uncache_cd(node->cache_record);
    return 1;
}

int vl_image_cache_total_kbytes() { return kbytes_in_cached_cd_array; }
int vl_image_cache_image_count() { return num_in_cached_cd_array; }
int vl_image_cache_slot_count() { return size_of_cached_cd_array; }
