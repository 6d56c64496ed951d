// Decoded inline images kept in memory, hung on the global-history node of their
// URL. The cache keeps the pixel data of its images under imageCacheSize
// kilobytes by purging the least recently used ones, except images used since
// the current document began to be displayed. Purging frees an image's colours
// and pixels; the record stays, since a widget may still hold it.
#pragma once

struct InlineImage;

struct vl_cache_record {
    InlineImage* image;  // the cached image, or null
    int last_access;     // stamp of the last store or hit
    // The kilobytes the image was counted with when it was stored: its size as
    // decoded, whatever the widget later does to the record's width and height.
    int kbytes = 0;
};

// A hit stamps the record and returns its image; null when nothing is cached.
InlineImage* vl_fetch_cached_image_data(const char* url);
// Stores `image` (null uncaches) under `url`, adding the URL to the global
// history when absent. Mode 0 is the only mode. Returns 1.
int vl_cache_data(const char* url, InlineImage* image, int mode);
int vl_set_cd_data(vl_cache_record* record, InlineImage* image);
int vl_uncache_cd(vl_cache_record* record);
int vl_remove_cd_from_cached_cd_array(vl_cache_record* record);  // 1 found, 0 not
int vl_add_cd_to_cached_cd_array(vl_cache_record* record);
// Kilobytes of pixel data (one byte a pixel, at least 1); 0 for null.
int vl_kbytes_in_image_data(const InlineImage* image);
void vl_init_cached_cd_array();
void vl_grow_cached_cd_array();
// Sorts the slots (occupied ones by ascending last access, empty ones last);
// 1 sorted, 0 when there is nothing to sort.
int vl_sort_cached_cd_array();
// The order of two slots: -1 when `a` goes first, 1 when `b` does, 0 when they
// are alike (both empty, or equal stamps). Empty slots go last.
int vl_compare_cd(const vl_cache_record* a, const vl_cache_record* b);
// From now on, no image stamped before this call is protected from purging.
int vl_set_nuke_threshold();
// Purges the oldest unprotected images until the total is within imageCacheSize
// again: called once a document has been displayed, so that what earlier pages
// left over the limit is given back then, not only at the next store.
int vl_image_cache_trim();
// Uncaches the images of a document given its image sources and base URL.
int vl_flush_image_sources(char** sources, int count, const char* base);
// Uncaches every cached image, walking the history buckets in order; 1.
int vl_image_cache_purge_all();

// Frees an image's colour arrays and pixel data and sets them to null; the record
// itself stays. 1, or 0 for null.
int vl_free_image_info(InlineImage* image);

// The cache's bookkeeping, for the code that reports on it.
int vl_image_cache_total_kbytes();
int vl_image_cache_image_count();
int vl_image_cache_slot_count();
