// The thumbnail cache: hits equal fresh renderings byte for byte, a changed file or another
// style misses, damaged entries are ignored and rewritten, and the folder stays bounded.

#include "model/ThumbnailCache.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ThumbnailTestFiles.h"
#include "codecs/Picture.h"

using namespace olmo;
using namespace olmo::testing;

namespace {

// Each test gets two fresh temporary folders, one for source pictures and one for the cache, so no
// entry survives from an earlier test.
class ThumbnailCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The codecs must be registered before a JPEG or BMP can be decoded; otherwise every
        // render would be a placeholder.
        registerCoreFormats(PictureRegistry::instance());
        ASSERT_TRUE(m_files.isValid() && m_cacheDir.isValid());
    }
    // local encodes the path with QFile::encodeName, so the cache gets the same bytes the
    // filesystem uses.
    std::string file(const char* name) const { return local(m_files.filePath(name)); }
    std::string cacheFolder() const { return local(m_cacheDir.path()); }

    // A hit must match on pixels, on where the picture sits inside the cell and on whether it was
    // decoded at all.
    static void expectSame(const Thumbnail& a, const Thumbnail& b) {
        EXPECT_TRUE(a.cell.samePixels(b.cell));
        EXPECT_EQ(a.placed, b.placed);
        EXPECT_EQ(a.decoded, b.decoded);
    }

private:
    QTemporaryDir m_files;
    QTemporaryDir m_cacheDir;
};

// The seed changes the colours, so two files of one size still differ in pixels.
void writeJpeg(const std::string& path, int w, int h, int seed) {
    writeBytes(QFile::decodeName(path.c_str()), JpegImage::encode(photoLike(w, h, seed)));
}

// Adds up the sizes of the entries directly in folder; subfolders are not descended into.
std::int64_t folderBytes(const std::string& folder) {
    std::int64_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) total += e.file_size();
    return total;
}

}  // namespace

TEST_F(ThumbnailCacheTest, AHitIsByteIdenticalToAFreshRendering) {
    const std::string jpeg = file("a.jpg");
    // A file holding one byte under a .jpg name cannot be decoded, so this checks that a
    // placeholder thumbnail is cached just like a real one.
    const std::string text = file("b.jpg");
    writeJpeg(jpeg, 640, 480, 1);
    writeBytes(QFile::decodeName(text.c_str()), {'x'});
    ThumbnailCache cache(cacheFolder());
    for (const std::string& f : {jpeg, text}) {
        const BuiltThumbnail first = cache.render(f, {});
        const BuiltThumbnail second = cache.render(f, {});
        EXPECT_FALSE(first.fromCache);
        EXPECT_TRUE(second.fromCache) << f;
        // The hit is compared with a rendering made without any cache.
        expectSame(second.thumbnail, renderThumbnailFile(f, {}));
    }
}

TEST_F(ThumbnailCacheTest, AChangedFileOrAnotherStyleIsRenderedAgain) {
    const std::string f = file("a.jpg");
    writeJpeg(f, 640, 480, 1);
    ThumbnailCache cache(cacheFolder());
    cache.render(f, {});

    // Each style differs from the default in one field, so each field must be part of what an
    // entry is looked up by.
    ThumbnailStyle other;
    other.background = {0, 0, 0};
    ThumbnailStyle oriented;
    oriented.exifOrientation = true;
    ThumbnailStyle fast;
    fast.smooth = false;
    for (const ThumbnailStyle& style : {other, oriented, fast})
        EXPECT_FALSE(cache.render(f, style).fromCache);

    // Same size, new pixels, a later time.
    writeJpeg(f, 640, 480, 9);
    const BuiltThumbnail changed = cache.render(f, {});
    EXPECT_FALSE(changed.fromCache);
    expectSame(changed.thumbnail, renderThumbnailFile(f, {}));
    // The fresh rendering replaced the stale entry, so the next render hits again.
    EXPECT_TRUE(cache.render(f, {}).fromCache);
}

TEST_F(ThumbnailCacheTest, ADamagedEntryIsIgnoredAndRewritten) {
    const std::string f = file("a.jpg");
    writeJpeg(f, 500, 400, 2);
    const Thumbnail fresh = renderThumbnailFile(f, {});
    ThumbnailCache cache(cacheFolder());
    const struct {
        const char* what;
        void (*damage)(const std::string& entry);
    } cases[] = {
        {"truncated", [](const std::string& e) { std::filesystem::resize_file(e, 100); }},
        {"empty", [](const std::string& e) { std::filesystem::resize_file(e, 0); }},
        {"one pixel changed",
         [](const std::string& e) {
             std::fstream s(e, std::ios::in | std::ios::out | std::ios::binary);
             // Writing one byte at offset 200 leaves the size unchanged, so only a check of the
             // content can notice the damage.
             s.seekp(200);
             s.put('\x5a');
         }},
        {"grown", [](const std::string& e) { std::ofstream(e, std::ios::app) << "tail"; }},
    };
    // Each case first makes sure a good entry exists, damages it, and then expects one miss
    // followed by a hit.
    for (const auto& c : cases) {
        cache.render(f, {});
        // entryPath names the file for this source and style, so the test can reach into the cache
        // folder.
        const std::string entry = cache.entryPath(f, {});
        ASSERT_TRUE(std::filesystem::exists(entry)) << c.what;
        c.damage(entry);
        const BuiltThumbnail again = cache.render(f, {});
        EXPECT_FALSE(again.fromCache) << c.what;
        expectSame(again.thumbnail, fresh);
        EXPECT_TRUE(cache.render(f, {}).fromCache) << c.what << ": rewritten";
    }
}

TEST_F(ThumbnailCacheTest, TheFolderStaysWithinItsBoundOldestFirst) {
    // One 70 x 70 entry takes about 15 kB: room for three.
    constexpr std::int64_t kBound = 50000;
    // With 50000 bytes and about 15 kB per entry, at most three of the eight entries can stay.
    ThumbnailCache cache(cacheFolder(), kBound);
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i) {
        files.push_back(file(("f" + std::to_string(i) + ".jpg").c_str()));
        writeJpeg(files.back(), 200, 150, i);
        cache.render(files.back(), {});
        // Entries of the same second must still age in order.
        const std::string entry = cache.entryPath(files.back(), {});
        // Both access and modification time are set to 1000 + i seconds, so entry i is strictly
        // older than entry i + 1 even when all eight were written within one second.
        const timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};
        ::utimensat(AT_FDCWD, entry.c_str(), times, 0);
    }
    // After all eight renders the folder never holds more than the bound.
    EXPECT_LE(folderBytes(cacheFolder()), kBound);
    EXPECT_TRUE(cache.render(files.back(), {}).fromCache);
    // The oldest entry, f0, is the first to go.
    EXPECT_FALSE(std::filesystem::exists(cache.entryPath(files.front(), {})));
}

TEST_F(ThumbnailCacheTest, DefaultFolderFollowsXdgCacheHome) {
    const char* saved = std::getenv("XDG_CACHE_HOME");
    // The value is copied now, because setenv below may reuse the memory that getenv returned.
    const std::string restore = saved ? saved : "";
    ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
    // An absolute XDG_CACHE_HOME is used as it stands, with olmo/thumbnails added.
    EXPECT_EQ(ThumbnailCache::defaultFolder(), "/x/cache/olmo/thumbnails");
    ::setenv("XDG_CACHE_HOME", "relative", 1);
    // A relative value is ignored and the folder falls back to $HOME/.cache.
    EXPECT_EQ(ThumbnailCache::defaultFolder(),
              std::string(std::getenv("HOME")) + "/.cache/olmo/thumbnails");
    if (saved)
        ::setenv("XDG_CACHE_HOME", restore.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}
