/*
 * Tests the sequential renamer and the folder listing that feeds it. renameAll lists the folder's
 * .jpg and .jpeg files and hands them to runSequentialRename, together with a callback that lists
 * the folder again. As the tests show, the renamer first moves every file to an
 * underscore-prefixed interim name, calls the callback to relist, and then gives final names in
 * the order of that new list. Each input path ends up in the renamed, failed or stuck list.
 * contentHashes, taken before and after, proves that no content was overwritten or lost.
 */
#include "FilesTestUtil.h"
#include "platform/files/FolderListing.h"
#include "platform/files/SafeFileOps.h"
#include "platform/files/SequentialRename.h"

using namespace olmo::files;
using namespace olmo::testing;
using Form = RenamePattern::Form;
using Ext = RenamePattern::Extension;

namespace {

// listMatchingFiles takes a semicolon-separated mask and returns full paths, which are converted
// here for the renamer.
std::vector<std::string> listed(const QString& folder) {
    std::vector<std::string> out;
    for (const QString& p : listMatchingFiles(folder, "*.jpg;*.jpeg"))
        out.push_back(p.toStdString());
    return out;
}

QStringList names(const QString& folder) {
    // Hidden files are included and the result is sorted by name, so leftover interim or dot files
    // would break the expected lists.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

RenameResult renameAll(const QString& folder, const RenamePattern& p) {
    // The callback captures folder by reference and is called only inside runSequentialRename,
    // while folder is still alive.
    return runSequentialRename(listed(folder), p, [&] { return listed(folder); });
}

}  // namespace

TEST(SequentialRename, NamesAndExtensions) {
    struct Case {
        RenamePattern pattern;
        int index;
        std::string ext;
        std::string expected;
    };
    const Case cases[] = {
        {{Form::NumberOnly, "", 1, 3, Ext::Keep, ""}, 0, ".JPG", "001.JPG"},
        {{Form::NameThenNumber, "trip", 0, 2, Ext::Lower, ""}, 0, ".JPG", "trip00.jpg"},
        {{Form::NumberThenName, "-x", 7, 1, Ext::Upper, ""}, 5, ".jpeg", "12-x.JPEG"},
        {{Form::NumberOnly, "", 1, 3, Ext::Replace, "png"}, 0, ".jpg", "001.png"},
        {{Form::NumberOnly, "", 1, 3, Ext::Replace, ".png"}, 0, ".jpg", "001.png"},
        {{Form::NumberOnly, "", 99999, 3, Ext::Keep, ""}, 1, ".jpg", "100000.jpg"},
        {{Form::NumberOnly, "", 1, 3, Ext::Keep, ""}, 0, "", "001"},
    };
    // In the third case the number is 7 + 5 = 12, and because digits is only a minimum width it
    // stays 12; then "-x" follows and Upper gives ".JPEG". In the sixth case 99999 + 1 gives
    // 100000, which exceeds three digits and is written in full. Replace accepts the new extension
    // with or without a leading dot.
    for (const auto& c : cases) EXPECT_EQ(newFileName(c.pattern, c.index, c.ext), c.expected);
    // Only the last path component counts: the dot in the folder "a.b" yields no extension.
    EXPECT_EQ(extensionOf("/a.b/c"), "");
    EXPECT_EQ(extensionOf("/a/IMG_5.JPG"), ".JPG");
}

TEST(SequentialRename, DefaultsNumberInListOrderWithoutCollisions) {
    QTemporaryDir dir;
    // Final names equal other files' current names: the interim pass frees them.
    writeFile(dir.filePath("002.jpg"), "first");
    writeFile(dir.filePath("001.jpg"), "zero");
    writeFile(dir.filePath("b.jpg"), "b");
    const auto before = contentHashes(dir.path());
    // The listing order is 001, 002, b, so "zero" keeps 001, "first" becomes 002 and b becomes
    // 003. The interim pass frees 001 and 002 before the final names are given out.
    const auto r = renameAll(dir.path(), RenamePattern{});
    EXPECT_TRUE(r.failed.empty());
    EXPECT_EQ(names(dir.path()), QStringList({"001.jpg", "002.jpg", "003.jpg"}));
    EXPECT_EQ(readFile(dir.filePath("001.jpg")), "zero");
    EXPECT_EQ(readFile(dir.filePath("003.jpg")), "b");
    EXPECT_EQ(contentHashes(dir.path()), before);
}

TEST(SequentialRename, WidthOneWithTwelveFilesFollowsTheInterimSortOrder) {
    QTemporaryDir dir;
    for (int i = 0; i < 12; ++i)
        writeFile(dir.filePath(QString("f%1.jpg").arg(QChar('a' + i))),
                  QByteArray(1, char('a' + i)));
    RenamePattern p;
    p.digits = 1;
    const auto r = renameAll(dir.path(), p);
    EXPECT_TRUE(r.failed.empty());
    // Interim names sort _1, _10, _11, _12, _2, ...: fa (was _1) -> 1, fj (_10) -> 2, ...
    EXPECT_EQ(readFile(dir.filePath("1.jpg")), "a");
    EXPECT_EQ(readFile(dir.filePath("2.jpg")), "j");
    // fb's interim name was _2, which sorts fifth after _1, _10, _11 and _12, so fb becomes 5.jpg.
    EXPECT_EQ(readFile(dir.filePath("5.jpg")), "b");
    EXPECT_EQ(names(dir.path()).size(), 12);
}

TEST(SequentialRename, ExistingInterimNamesAndOutsideFilesLoseNothing) {
    QTemporaryDir dir;
    writeFile(dir.filePath("_001.jpg"), "underscore");  // an interim name already taken
    writeFile(dir.filePath("a.jpg"), "a");
    writeFile(dir.filePath("c.jpg"), "c");
    writeFile(dir.filePath("002.png"), "outside the mask");  // a final name is taken
    const auto before = contentHashes(dir.path());
    RenamePattern p;
    p.extension = Ext::Replace;
    p.newExtension = "png";
    const auto r = renameAll(dir.path(), p);
    // _001.jpg matches the mask itself, so three files are renamed; whatever fails, the set of
    // contents must stay the same.
    EXPECT_EQ(contentHashes(dir.path()), before);
    EXPECT_EQ(readFile(dir.filePath("002.png")), "outside the mask");
    EXPECT_EQ(r.renamed.size() + r.failed.size() + r.stuck.size(), 3u);
    // The final name 002.png is held by a file outside the mask, so at least one rename must fail
    // rather than replace it.
    EXPECT_FALSE(r.failed.empty());
}

TEST(SequentialRename, FileVanishingBetweenThePassesIsReported) {
    QTemporaryDir dir;
    writeFile(dir.filePath("a.jpg"), "a");
    writeFile(dir.filePath("b.jpg"), "b");
    const auto files = listed(dir.path());
    const auto r = runSequentialRename(files, RenamePattern{}, [&] {
        // With the default pattern b.jpg's interim name is _002.jpg, so deleting it between the
        // passes makes b the only failure. It is reported under its original path.
        QFile::remove(dir.filePath("_002.jpg"));  // someone deletes b between the passes
        return listed(dir.path());
    });
    EXPECT_EQ(r.renamed.size(), 1u);
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(QString::fromStdString(r.failed[0]), dir.filePath("b.jpg"));
    EXPECT_EQ(readFile(dir.filePath("001.jpg")), "a");
}

// A name text or extension with a "/" would put the files outside the folder ("../x001.jpg"):
// those renames fail and every file keeps its name. A text the form does not use is ignored.
TEST(SequentialRename, NamesLeavingTheFolderAreInvalid) {
    struct Case {
        RenamePattern pattern;
        bool renames;
    };
    const Case cases[] = {
        {{Form::NameThenNumber, "../x", 1, 3, Ext::Keep, ""}, false},
        {{Form::NumberThenName, "/sub", 1, 3, Ext::Keep, ""}, false},
        {{Form::NumberOnly, "", 1, 3, Ext::Replace, "/../../y"}, false},
        {{Form::NameThenNumber, std::string("a\0b", 3), 1, 3, Ext::Keep, ""}, false},
        {{Form::NumberOnly, "../unused", 1, 3, Ext::Keep, ""}, true},
        {{Form::NameThenNumber, "..", 1, 3, Ext::Keep, ""}, true},  // "..001.jpg" is a name
    };
    for (const auto& c : cases) {
        QTemporaryDir root;
        QDir(root.path()).mkdir("photos");
        QDir(root.path()).mkdir("sub");
        const QString dir = root.filePath("photos");
        writeFile(dir + "/a.jpg", "a");
        writeFile(dir + "/b.jpg", "b");
        const auto r = renameAll(dir, c.pattern);
        SCOPED_TRACE(c.pattern.name + " " + c.pattern.newExtension);
        // names lists only files, so the photos and sub folders themselves do not appear in the
        // root.
        EXPECT_EQ(names(root.path()), QStringList()) << "a file left the folder";
        EXPECT_EQ(names(root.filePath("sub")), QStringList());
        if (c.renames) {
            EXPECT_TRUE(r.failed.empty());
            EXPECT_EQ(names(dir).size(), 2);
            EXPECT_FALSE(names(dir).contains("a.jpg"));
        } else {
            EXPECT_EQ(names(dir), QStringList({"a.jpg", "b.jpg"}));
            EXPECT_EQ(r.failed.size(), 2u);
            EXPECT_TRUE(r.renamed.empty());
        }
    }
}

TEST(FolderListing, MaskRulesAndOrder) {
    QTemporaryDir dir;
    writeFile(dir.filePath("b.jpeg"), "");
    writeFile(dir.filePath("A.JPG"), "");
    writeFile(dir.filePath("c.png"), "");
    writeFile(dir.filePath(".hidden.jpg"), "");
    QDir(dir.path()).mkdir("x.jpg");
    // The listing returns files only (the x.jpg folder is left out), includes hidden files, leaves
    // out c.png, and sorts by name.
    const QStringList got = listMatchingFiles(dir.path(), "*.jpg;*.jpeg;*.JPG");
    QStringList expected = {dir.filePath(".hidden.jpg"), dir.filePath("A.JPG"),
                            dir.filePath("b.jpeg")};
    EXPECT_EQ(got, expected);
}
