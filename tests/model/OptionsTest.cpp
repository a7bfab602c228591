// The typed options over the settings file.

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include "model/Options.h"
#include "settings/SettingsFile.h"

using namespace olmo;

namespace {

// The fixture deletes the settings file at its default path before and after each test, so every
// test starts with no stored keys and leaves none for the next.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(SettingsFile::defaultPath()); }
    void TearDown() override { QFile::remove(SettingsFile::defaultPath()); }
};

}  // namespace

TEST_F(OptionsTest, ReadsStoredValuesWithTheTableDefaults) {
    {
        // The writer lives only in this inner scope, so it has gone before the Options object
        // below reads the file.
        SettingsFile ini;
        ini.WriteInteger("Window", "PreQuality", 0);
        ini.WriteInteger("Window", "FrameColor", -1);
        ini.WriteInteger("Slide", "Interval", 500);
    }
    const Options options;
    EXPECT_FALSE(options.previewQuality());
    EXPECT_EQ(options.frameColor(), -1);
    EXPECT_EQ(options.values().slideInterval, 500);
    // Size, colour and font name were never written, so these three values come from the defaults
    // table and not from the file.
    EXPECT_EQ(options.values().catalogSize, 72);
    EXPECT_EQ(options.values().catalogColor, static_cast<int>(0x80000000u) + 15);
    EXPECT_EQ(options.values().catalogFontName, "ＭＳ Ｐゴシック");
    // Constructing Options and answering from defaults must not store those defaults as keys.
    EXPECT_FALSE(SettingsFile().KeyExists("Catalog", "Size"));  // reading writes nothing
}

TEST_F(OptionsTest, UpdateWritesThroughAndAnnouncesOnlyAChange) {
    Options options;
    // Built before the update, this second instance keeps the old values until reload() reads the
    // file again.
    Options other;  // a second window's view of the same file
    QSignalSpy changed(&options, &Options::changed);
    Options::Values values = options.values();
    values.adjustSize = true;
    values.slideLoop = true;
    options.update(values);
    // Repeating the update with identical values is not a change, so the spy still counts one
    // signal.
    options.update(values);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(options.adjustSize());
    EXPECT_EQ(SettingsFile().ReadInteger("Window", "AdjustSize", -1), 1);
    EXPECT_EQ(SettingsFile().ReadInteger("Slide", "Loop", -1), 1);

    QSignalSpy otherChanged(&other, &Options::changed);
    // reload() finds values that differ from what this instance held, so it emits changed exactly
    // once.
    other.reload();
    EXPECT_EQ(otherChanged.count(), 1);
    EXPECT_EQ(other.values(), options.values());
}
