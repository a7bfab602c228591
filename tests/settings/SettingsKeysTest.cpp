/*
 * Tests window placement and the typed key helpers against a SettingsFile in a temporary folder.
 * readPlacement gets the screen size and a callback that applies a wanted size and returns the
 * size the window actually took; the tests bound it by a per-case limit and count calls.
 * writePlacement stores a maximised flag or the bounds, and read, readOr, write and remove take
 * their section, key, kind and default from the keys:: descriptors.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "settings/SettingsKeys.h"

namespace olmo {
namespace {

class PlacementTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, so the folder exists before the path is built from it.
    SettingsFile ini{dir.filePath("olmo.ini")};
    void put(const char* text) {
        QFile f(ini.path());
        // An empty text still creates an empty file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

struct PlacementCase {
    const char* name;
    const char* file;
    const PlacementKeys* keys;
    // Lets a case check that centring uses the returned size and not the stored one.
    QSize maxSize;  // the window's size limit applied by applySize
    bool maximised;
    QRect bounds;
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name;
}

// Centring is (screen - size) div 2 on each axis. The 602 x 396 default gives (1920 - 602) / 2 =
// 659 and (1080 - 396) / 2 = 342. For the rotate case, width 3000 is bounded to 2001, and (1920 -
// 2001) / 2 = -40.5 truncates to -40; (1080 - 1101) / 2 = -10.5 gives -10.
const PlacementCase kPlacementCases[] = {
    // No file: default size, centred on a 1920 x 1080 screen.
    {"MainDefaults", "", &keys::MainWindowPlacement, {4000, 4000}, false, {659, 342, 602, 396}},
    {"CatalogDefaults", "", &keys::CatalogPlacement, {4000, 4000}, false, {594, 292, 732, 495}},
    {"StoredBounds",
     "[Window]\nLeft=10\nTop=-20\nWidth=300\nHeight=200\n",
     &keys::MainWindowPlacement,
     {4000, 4000},
     false,
     {10, -20, 300, 200}},
    // Centring uses the size the window took, and div truncates toward zero.
    {"CentredOnAppliedSize",
     "[Rotate]\nWidth=3000\nHeight=1101\n",
     &keys::RotatePlacement,
     {2001, 4000},
     false,
     {-40, -10, 2001, 1101}},
    {"MainMaximised",
     "[Window]\nState=1\nWidth=300\n",
     &keys::MainWindowPlacement,
     {4000, 4000},
     true,
     {}},
    // A plain flag: only 1 is on.
    {"MainStateTwoIsNormal",
     "[Window]\nState=2\n",
     &keys::MainWindowPlacement,
     {4000, 4000},
     false,
     {659, 342, 602, 396}},
    {"CatalogSaveZeroIsMaximised",
     "[Catalog]\nSave=0\n",
     &keys::CatalogPlacement,
     {4000, 4000},
     true,
     {}},
    {"CatalogSaveTwoIsNormal",
     "[Catalog]\nSave=2\nLeft=1\nTop=2\n",
     &keys::CatalogPlacement,
     {4000, 4000},
     false,
     {1, 2, 732, 495}},
};

class PlacementReadTest : public PlacementTest,
                          public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementReadTest, Reads) {
    const PlacementCase& c = GetParam();
    put(c.file);
    int applied = 0;
    const StoredPlacement p =
        readPlacement(ini, *c.keys, QSize(1920, 1080), [&](const QSize& size) {
            ++applied;
            return size.boundedTo(c.maxSize);
        });
    EXPECT_EQ(p.maximised, c.maximised);
    // A maximised window gets no size applied; otherwise the callback runs exactly once.
    EXPECT_EQ(applied, c.maximised ? 0 : 1);
    if (!c.maximised) {
        // Bounds are only compared for a normal window, since the maximised cases leave them
        // empty.
        EXPECT_EQ(p.bounds, c.bounds);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlacementReadTest, ::testing::ValuesIn(kPlacementCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlacementTest, WritingOnCloseAndReadingBack) {
    // Maximised: only the state key, and the stored bounds stay as they were.
    put("[Window]\nLeft=5\n[Catalog]\nLeft=6\n");
    writePlacement(ini, keys::MainWindowPlacement, true, QRect(1, 2, 3, 4));
    writePlacement(ini, keys::CatalogPlacement, true, QRect(1, 2, 3, 4));
    EXPECT_EQ(ini.ReadString("Window", "State", "?"), "1");
    // The two keys store the state the opposite way: Window State 1 means maximised, while Catalog
    // Save 0 means maximised.
    EXPECT_EQ(ini.ReadString("Catalog", "Save", "?"), "0");
    EXPECT_EQ(ini.ReadInteger("Window", "Left", 0), 5);
    EXPECT_EQ(ini.ReadInteger("Catalog", "Left", 0), 6);
    // Maximising writes only the state key, so no Width appears.
    EXPECT_FALSE(ini.KeyExists("Window", "Width"));

    // Normal: state as normal, then the bounds.
    const QRect bounds(-3, 7, 640, 480);
    writePlacement(ini, keys::MainWindowPlacement, false, bounds);
    writePlacement(ini, keys::CatalogPlacement, false, bounds);
    EXPECT_EQ(ini.ReadString("Window", "State", "?"), "0");
    EXPECT_EQ(ini.ReadString("Catalog", "Save", "?"), "1");
    for (const PlacementKeys* k : {&keys::MainWindowPlacement, &keys::CatalogPlacement}) {
        // A callback that returns its argument makes the read bounds equal the stored ones, so the
        // check covers the full round trip.
        const StoredPlacement p =
            readPlacement(ini, *k, QSize(1920, 1080), [](const QSize& s) { return s; });
        EXPECT_FALSE(p.maximised);
        EXPECT_EQ(p.bounds, bounds);
    }
}

TEST_F(PlacementTest, TypedKeysFollowTheirKinds) {
    put("[Window]\nFrameColor=-1\nPreQuality=5\nAdjustSize=5\nExifOrientation=0\n"
        "[History]\nH0=\n");
    EXPECT_FALSE(read(ini, keys::WindowExifOrientation));  // 0: the stored pixels
    EXPECT_EQ(read(ini, keys::WindowFrameColor), keys::kNoColor);
    EXPECT_TRUE(read(ini, keys::WindowPreQuality));   // non-zero flag
    EXPECT_FALSE(read(ini, keys::WindowAdjustSize));  // plain flag
    EXPECT_EQ(read(ini, keys::HistoryItems[0]), "");  // present but empty
    // A missing history item reads as its descriptor's default.
    EXPECT_EQ(read(ini, keys::HistoryItems[7]), "History List");
    // The descriptor's default here is the same 32-bit pattern as $8000000F.
    EXPECT_EQ(read(ini, keys::CatalogColor), -2147483633);
    EXPECT_EQ(read(ini, keys::CatalogFName), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(readOr(ini, keys::BrowseRotateDir, "/pictures"), "/pictures");

    write(ini, keys::WindowAdjustSize, true);
    // Index 19 maps to the key Path20, so the key number is the index plus one.
    write(ini, keys::SaveFolderPaths[19], "/dest/");
    EXPECT_EQ(ini.ReadString("Window", "AdjustSize", ""), "1");
    EXPECT_EQ(ini.ReadString("SaveFolder", "Path20", ""), "/dest/");
    remove(ini, keys::SaveFolderPaths[19]);
    EXPECT_FALSE(ini.KeyExists("SaveFolder", "Path20"));
    ini.DeleteKey("Window", "ExifOrientation");
    EXPECT_TRUE(read(ini, keys::WindowExifOrientation));  // missing: upright
}

}  // namespace
}  // namespace olmo
