/*
 * Drives the image cache through its public calls with pictures of known size, so that totals can
 * be worked out by hand. A stored image is found by its URL, which also enters the global history,
 * and it carries a stamp that a store or a hit renews. vl_set_nuke_threshold marks the start of a
 * new document: images stamped since then are protected, while older ones may be purged, oldest
 * first, when a store or a trim finds the total over the limit. The cache and its settings are
 * global, so the fixture resets them around each test, and the records belong to the tests
 * throughout.
 */
#include <gtest/gtest.h>

#include "app/history/vl_global_history.h"
#include "app/images/vl_image_cache.h"
#include "htmlwidget/core/HTMLImages.h"
#include "app/vl_resources.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Images as the resolver makes them: heap colours and pixels on a record that
// the test (standing in for the widget) keeps.
struct Images {
    // The cache keeps plain pointers to these records, so each has its own allocation and stays
    // put when the vector grows.
    std::vector<std::unique_ptr<InlineImage>> all;

    InlineImage* make(int width, int height) {
        // make_unique zeroes the record, so fields not set below start as 0 or null.
        auto image = std::make_unique<InlineImage>();
        image->width = width;
        image->height = height;
        image->color_count = 2;
        // The buffers are separate from the record because a purge releases them and sets their
        // pointers to null while the record lives on.
        image->reds = static_cast<int*>(std::calloc(2, sizeof(int)));
        image->greens = static_cast<int*>(std::calloc(2, sizeof(int)));
        image->blues = static_cast<int*>(std::calloc(2, sizeof(int)));
        image->pixel_bytes = static_cast<unsigned char*>(std::calloc(width * height, 1));
        all.push_back(std::move(image));
        return all.back().get();
    }
    // Some records reach this point already emptied by a purge, with null buffers.
    ~Images() {
        for (auto& image : all) vl_free_image_info(image.get());
    }
};

// A 1-kilobyte image.
constexpr int kSide = 32;

class ImageCache : public ::testing::Test {
protected:
    // The defaults undo a cache limit set by an earlier test. The threshold comes last, so what a
    // test stores afterwards counts as belonging to the page on show until the test sets a new
    // one.
    void SetUp() override {
        vl_resources_set_defaults();
        vl_clear_global_history();
        vl_set_nuke_threshold();
    }
    // This runs before the fixture's members are destroyed, so the cache lets go of the images
    // while their records still exist.
    void TearDown() override { vl_clear_global_history(); }

    // Asking is itself a hit and renews the stamp, so a check placed before a store can change
    // which image that store purges.
    static bool cached(const char* url) { return vl_fetch_cached_image_data(url) != nullptr; }

    Images images;
};

TEST(ImageSize, KilobytesOfPixelsAtLeastOne) {
    // Only the size is read here, so the record needs no pixels.
    InlineImage image{};
    image.width = 100;
    image.height = 10;
    // 1000 bytes are less than a kilobyte but count as 1, so that even a tiny image adds to the
    // total.
    EXPECT_EQ(vl_kbytes_in_image_data(&image), 1);
    image.width = image.height = 1024;
    EXPECT_EQ(vl_kbytes_in_image_data(&image), 1024);
    image.width = 2048;
    image.height = 3;
    // 2048 * 3 = 6144 bytes, exactly 6 kilobytes.
    EXPECT_EQ(vl_kbytes_in_image_data(&image), 6);
    EXPECT_EQ(vl_kbytes_in_image_data(nullptr), 0);
}

// The second member is the stamp that decides the order: a lower one sorts first, as the next to
// be purged. A null record stands for an empty slot and sorts after a filled one, and two empty
// slots are equal, as a sort needs for a consistent order.
TEST(CompareSlots, ConsistentOrderWithEmptySlotsLast) {
    vl_cache_record old{nullptr, 1}, young{nullptr, 5}, twin{nullptr, 5};
    EXPECT_EQ(vl_compare_cd(&old, &young), -1);
    EXPECT_EQ(vl_compare_cd(&young, &old), 1);
    EXPECT_EQ(vl_compare_cd(&young, &twin), 0);
    EXPECT_EQ(vl_compare_cd(&old, &old), 0);
    EXPECT_EQ(vl_compare_cd(nullptr, &old), 1);
    EXPECT_EQ(vl_compare_cd(&old, nullptr), -1);
    EXPECT_EQ(vl_compare_cd(nullptr, nullptr), 0);
}

TEST_F(ImageCache, StoreThenHitAndEveryImageUrlJoinsTheHistory) {
    InlineImage* image = images.make(kSide, kSide);
    EXPECT_EQ(vl_fetch_cached_image_data("http://h/a.gif"), nullptr);
    vl_cache_data("http://h/a.gif", image, 0);
    EXPECT_EQ(vl_fetch_cached_image_data("http://h/a.gif"), image);
    EXPECT_TRUE(vl_history_contains("http://h/a.gif"));
    EXPECT_EQ(vl_image_cache_total_kbytes(), 1);
    EXPECT_EQ(vl_image_cache_image_count(), 1);
    // Slots are allocated ten at a time, so a single image already brings ten.
    EXPECT_EQ(vl_image_cache_slot_count(), 10);
    // Storing the same image again counts nothing twice.
    vl_cache_data("http://h/a.gif", image, 0);
    EXPECT_EQ(vl_image_cache_total_kbytes(), 1);
    EXPECT_EQ(vl_image_cache_image_count(), 1);
}

// The fourth image brings the total to 4 kilobytes against a limit of 3. Image 1 is protected by
// its new stamp, so image 2 is the oldest that may go; that is enough, and image 3 stays although
// it is unprotected too.
TEST_F(ImageCache, OldestUnprotectedImagesGoFirst) {
    vl_resources.imageCacheSize = 3;
    vl_cache_data("http://h/1", images.make(kSide, kSide), 0);
    vl_cache_data("http://h/2", images.make(kSide, kSide), 0);
    vl_cache_data("http://h/3", images.make(kSide, kSide), 0);
    vl_set_nuke_threshold();                   // a new document is displayed
    vl_fetch_cached_image_data("http://h/1");  // and uses image 1 again
    InlineImage* four = images.make(kSide, kSide);
    vl_cache_data("http://h/4", four, 0);
    EXPECT_TRUE(cached("http://h/1"));
    EXPECT_FALSE(cached("http://h/2"));
    EXPECT_TRUE(cached("http://h/3"));
    EXPECT_TRUE(cached("http://h/4"));
    EXPECT_EQ(vl_image_cache_total_kbytes(), 3);
}

TEST_F(ImageCache, APurgedImageKeepsItsRecordButLosesItsPixels) {
    vl_resources.imageCacheSize = 1;
    InlineImage* first = images.make(kSide, kSide);
    vl_cache_data("http://h/1", first, 0);
    vl_set_nuke_threshold();
    vl_cache_data("http://h/2", images.make(kSide, kSide), 0);
    EXPECT_FALSE(cached("http://h/1"));
    // The null pointer tells the widget's side that the pixels are gone, where a stale pointer
    // would lead to freed memory.
    EXPECT_EQ(first->pixel_bytes, nullptr);
    EXPECT_EQ(first->reds, nullptr);
    EXPECT_EQ(first->width, kSide);  // the record itself stays for the widget
}

// Both images are stamped after the threshold from SetUp, so neither may go and the total stays at
// 2 against a limit of 1. The new threshold ends that protection, and storing c then drops both to
// get from 3 kilobytes to 1.
TEST_F(ImageCache, ImagesOfTheShownPageStayEvenOverTheLimit) {
    vl_resources.imageCacheSize = 1;
    vl_cache_data("http://h/a", images.make(kSide, kSide), 0);
    vl_cache_data("http://h/b", images.make(kSide, kSide), 0);
    EXPECT_TRUE(cached("http://h/a"));
    EXPECT_TRUE(cached("http://h/b"));
    EXPECT_EQ(vl_image_cache_total_kbytes(), 2);
    vl_set_nuke_threshold();
    vl_cache_data("http://h/c", images.make(kSide, kSide), 0);
    EXPECT_FALSE(cached("http://h/a"));
    EXPECT_FALSE(cached("http://h/b"));
    EXPECT_EQ(vl_image_cache_total_kbytes(), 1);
}

TEST_F(ImageCache, ALimitOfZeroCountsAsOne) {
    vl_resources.imageCacheSize = 0;
    vl_cache_data("http://h/a", images.make(kSide, kSide), 0);
    // The store corrects the setting itself, so later readers of it see 1 as well.
    EXPECT_EQ(vl_resources.imageCacheSize, 1);
    vl_set_nuke_threshold();
    vl_cache_data("http://h/b", images.make(kSide, kSide), 0);
    EXPECT_FALSE(cached("http://h/a"));
    EXPECT_TRUE(cached("http://h/b"));
}

// The hit comes before the new threshold, so it gives no protection, only a later stamp than
// "once" has. With 3 kilobytes against a limit of 2 one image must go, and "once" is now the
// oldest.
TEST_F(ImageCache, AHitRestampsSoAnOftenUsedImageOutlivesNewerOnes) {
    vl_resources.imageCacheSize = 2;
    vl_cache_data("http://h/often", images.make(kSide, kSide), 0);
    vl_cache_data("http://h/once", images.make(kSide, kSide), 0);
    vl_fetch_cached_image_data("http://h/often");
    vl_set_nuke_threshold();
    vl_cache_data("http://h/new", images.make(kSide, kSide), 0);
    EXPECT_TRUE(cached("http://h/often"));
    EXPECT_FALSE(cached("http://h/once"));
}

TEST_F(ImageCache, TheArrayGrowsByTenAndReusesEmptySlots) {
    for (int i = 0; i < 25; ++i)
        vl_cache_data(("http://h/" + std::to_string(i)).c_str(), images.make(kSide, kSide), 0);
    // 25 images need three steps of ten slots.
    EXPECT_EQ(vl_image_cache_slot_count(), 30);
    EXPECT_EQ(vl_image_cache_image_count(), 25);
    // Storing null under a URL removes its image and leaves the slot empty for the next one.
    vl_cache_data("http://h/3", nullptr, 0);
    EXPECT_EQ(vl_image_cache_image_count(), 24);
    vl_cache_data("http://h/new", images.make(kSide, kSide), 0);
    EXPECT_EQ(vl_image_cache_slot_count(), 30);
    EXPECT_EQ(vl_image_cache_total_kbytes(), 25);
}

TEST_F(ImageCache, FlushingTheDocumentsImagesUncachesThem) {
    vl_cache_data("http://h/dir/a.gif", images.make(kSide, kSide), 0);
    vl_cache_data("http://h/other.gif", images.make(kSide, kSide), 0);
    std::vector<std::string> sources = {"a.gif", "b.gif", "../other.gif#x"};
    std::vector<char*> argv;
    // These pointers lead into the strings of sources, which must not change while argv is in use.
    for (auto& s : sources) argv.push_back(s.data());
    vl_flush_image_sources(argv.data(), static_cast<int>(argv.size()), "http://h/dir/page.html");
    EXPECT_FALSE(cached("http://h/dir/a.gif"));
    EXPECT_FALSE(cached("http://h/other.gif"));
    EXPECT_EQ(vl_image_cache_total_kbytes(), 0);
    // Fetched again after a reload, the image is stored and counted anew.
    vl_cache_data("http://h/dir/a.gif", images.make(kSide, kSide), 0);
    EXPECT_EQ(vl_image_cache_total_kbytes(), 1);
}

TEST_F(ImageCache, PurgeAllEmptiesEverySlotAndClearingTheHistoryDropsTheImages) {
    for (int i = 0; i < 4; ++i)
        vl_cache_data(("http://h/" + std::to_string(i)).c_str(), images.make(kSide, kSide), 0);
    vl_image_cache_purge_all();
    EXPECT_EQ(vl_image_cache_total_kbytes(), 0);
    EXPECT_EQ(vl_image_cache_image_count(), 0);
    EXPECT_FALSE(cached("http://h/0"));
    // Purging drops the images but leaves their URLs in the history, whereas clearing the history
    // below removes both.
    EXPECT_TRUE(vl_history_contains("http://h/0"));

    vl_cache_data("http://h/x", images.make(kSide, kSide), 0);
    vl_clear_global_history();
    EXPECT_FALSE(vl_history_contains("http://h/x"));
    EXPECT_EQ(vl_image_cache_image_count(), 0);
    EXPECT_EQ(vl_image_cache_total_kbytes(), 0);
}

TEST_F(ImageCache, ANewImageForACachedUrlReplacesTheOldOneInTheCount) {
    InlineImage* small = images.make(kSide, kSide);
    vl_cache_data("http://h/a", small, 0);
    vl_cache_data("http://h/a", images.make(64, 64), 0);
    // 64 * 64 bytes are 4 kilobytes; a total of 5 would mean that the replaced image was still
    // counted.
    EXPECT_EQ(vl_image_cache_total_kbytes(), 4);
    EXPECT_EQ(vl_image_cache_image_count(), 1);
    EXPECT_EQ(small->pixel_bytes, nullptr);
}

}  // namespace

// The widget gives a record whose picture it could not make the size of its
// icon; the cache still takes back exactly what it counted when it stored it.
TEST_F(ImageCache, TheTotalGivesBackWhatWasCountedWhateverTheRecordsSizeBecomes) {
    // The limit is far above the 1024 kilobytes stored, so no purge interferes with the count.
    vl_resources.imageCacheSize = 1 << 20;
    InlineImage* big = images.make(1024, 1024);
    vl_cache_data("http://h/big.gif", big, 0);
    EXPECT_EQ(vl_image_cache_total_kbytes(), 1024);
    // At this size the record would count as 4 kilobytes. Taking off that figure instead of the
    // stored one would leave 1020 in the total.
    big->width = big->height = 64;
    vl_cache_data("http://h/big.gif", nullptr, 0);
    EXPECT_EQ(vl_image_cache_total_kbytes(), 0);
    EXPECT_EQ(vl_image_cache_image_count(), 0);
}

// Once the next document is displayed, what the previous one left over the limit
// is given back at once; the images the new one uses stay.
TEST_F(ImageCache, TrimmingAfterADisplayGivesBackWhatEarlierPagesLeftOverTheLimit) {
    vl_resources.imageCacheSize = 2;
    for (const char* url : {"http://h/a", "http://h/b", "http://h/c", "http://h/d"})
        vl_cache_data(url, images.make(kSide, kSide), 0);
    // The four images belong to one page and are protected, so storing them passes the limit of 2
    // without a purge.
    EXPECT_EQ(vl_image_cache_total_kbytes(), 4);
    vl_set_nuke_threshold();                   // the next document
    vl_fetch_cached_image_data("http://h/a");  // uses image a again
    // No store follows, so only this call can bring the total down. It drops b and c, the oldest
    // unprotected images, and stops at 2 kilobytes, which spares d.
    vl_image_cache_trim();                     // and has been displayed
    EXPECT_EQ(vl_image_cache_total_kbytes(), 2);
    EXPECT_TRUE(cached("http://h/a"));
    EXPECT_FALSE(cached("http://h/b"));
    EXPECT_FALSE(cached("http://h/c"));
    EXPECT_TRUE(cached("http://h/d"));
}
