// The folder listing rules: the list widget (files only, each once, sorted without regard to
// case) against TFileList/ListFiles (everything the patterns match, duplicates kept).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/files/FileList.h"
#include "widgets/ShListbx.h"

using namespace olmo;

namespace {

// Writes a file of the given length filled with 'x'. ASSERT_TRUE in a void helper returns only
// from the helper, so a failed open is reported but the calling test goes on.
void touch(const QString& path, int bytes = 1) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(QByteArray(bytes, 'x'));
}

// Copies the names in list order, so the assertions can see duplicates and the order Sort leaves.
QStringList namesOf(const TFileList& list) {
    QStringList names;
    for (int i = 0; i < list.Count(); ++i) names << list.Strings(i);
    return names;
}

// A folder holding a.JPG, b.jpeg, c.png, .hidden.jpg, D.jpg and a sub-folder x.jpg.
class ListingFolder : public ::testing::Test {
protected:
    // The files are made out of name order. The folder x.jpg matches *.jpg by name, which lets the
    // tests tell how each lister treats a folder.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // QTemporaryDir::path() has no trailing separator, so the expectations below add "/"
        // themselves.
        root = dir.path();
        for (const char* name : {"b.jpeg", "c.png", "a.JPG", ".hidden.jpg", "D.jpg"})
            touch(root + "/" + name);
        ASSERT_TRUE(QDir(root).mkdir("x.jpg"));
    }
    QTemporaryDir dir;
    QString root;
};

}  // namespace

// Each case starts from a list that already holds "kept", which shows that SplitString appends to
// out rather than replacing it. The text always yields one piece more than it has separators: ";;"
// gives three empty strings and "" gives one.
TEST(SplitString, Pieces) {
    const struct {
        QString text;
        QStringList pieces;
    } cases[] = {
        {"a;b", {"a", "b"}},
        {"a;", {"a", ""}},
        {"", {""}},
        {";;", {"", "", ""}},
        {"*.jpg;*.jpeg", {"*.jpg", "*.jpeg"}},
    };
    for (const auto& c : cases) {
        QStringList out{"kept"};
        SplitString(c.text, ";", out);
        EXPECT_EQ(out, QStringList{"kept"} + c.pieces) << c.text.toStdString();
    }
}

// Only a path that starts with "/" and does not already end with it gains a separator. A relative
// name and the empty string come back unchanged.
TEST(AddFolderSeparator, OnlyAbsoluteFoldersGetOne) {
    EXPECT_EQ(AddFolderSeparator("Photos"), "Photos");
    EXPECT_EQ(AddFolderSeparator("/x"), "/x/");
    EXPECT_EQ(AddFolderSeparator("/x/"), "/x/");
    EXPECT_EQ(AddFolderSeparator("/"), "/");
    EXPECT_EQ(AddFolderSeparator(""), "");
}

// The cases fix the rules. The match covers the whole name ("a.jpg.bak" fails "*.jpg"). '*' may
// match nothing (".jpg", "" and "**x" all match). '?' takes exactly one character ("a.jpg" fails
// "a?.jpg"). An empty pattern matches only an empty name.
TEST(WildcardMatch, Rules) {
    const struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"a.jpg", "*.jpg", true},
        {"a.jpeg", "*.jpg", false},
        {"a.jpg.bak", "*.jpg", false},
        {".jpg", "*.jpg", true},
        {"ab.jpg", "a?.jpg", true},
        {"a.jpg", "a?.jpg", false},
        {"abc", "*", true},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"aXbXc", "a*b*c", true},
        {"aXbX", "a*b*c", false},
        {"a.b.jpg", "*.*.jpg", true},
        {"x", "**x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatch(QString(c.name), QString(c.pattern)), c.match)
            << c.name << " " << c.pattern;
}

// The expected order ignores case: D.jpg comes after b.jpeg, although an exact-text sort would put
// the capital D before every lower-case name.
TEST_F(ListingFolder, ListWidgetShowsMatchingFilesOnceSortedWithoutCase) {
    TShellListBox list;
    list.SetMask("*.jpg;*.jpeg;*.JPG");  // a.JPG and D.jpg match two patterns
    list.SetDirectory(root);
    // The widget stores the folder with a separator added, even though root was given without one.
    EXPECT_EQ(list.Directory(), root + "/");
    // c.png is not matched, the folder x.jpg is not a file, hidden files are listed.
    EXPECT_EQ(list.entries(), (QStringList{root + "/.hidden.jpg", root + "/a.JPG", root + "/b.jpeg",
                                           root + "/D.jpg"}));
}

// The patterns match here without regard to case. Each "*.jpg" matches four names (a.JPG,
// .hidden.jpg, D.jpg and the folder x.jpg), and "*.JPEG" matches b.jpeg. That gives 4 + 1 + 4 = 9
// entries.
TEST_F(ListingFolder, ListFilesKeepsDuplicatesAndFoldersAndSortPutsFoldersFirst) {
    TFileList list;
    ListFiles(root, "*.jpg;*.JPEG;*.jpg", list);
    QStringList names = namesOf(list);
    // Each pattern adds its own matches: the .jpg names (a folder among them) twice.
    EXPECT_EQ(names.count("a.JPG"), 2);
    EXPECT_EQ(names.count("x.jpg"), 2);
    EXPECT_EQ(names.count("b.jpeg"), 1);
    EXPECT_EQ(names.size(), 9);

    // After Sort the folder entries come first, then the files ordered without regard to case, and
    // equal names stay next to each other.
    list.Sort();
    names = namesOf(list);
    EXPECT_EQ(names, (QStringList{"x.jpg", "x.jpg", ".hidden.jpg", ".hidden.jpg", "a.JPG", "a.JPG",
                                  "b.jpeg", "D.jpg", "D.jpg"}));
    // Records travel with their names.
    for (int i = 0; i < list.Count(); ++i) {
        // Each record's Name has to match the string at the same index, which shows that Sort
        // moves the record and its name together.
        EXPECT_EQ(list.Objects(i)->Name, list.Strings(i));
        EXPECT_EQ(list.Objects(i)->isDirectory(), list.Strings(i) == "x.jpg");
    }
}

TEST_F(ListingFolder, RecordHoldsSizeAndTime) {
    touch(root + "/big.jpg", 5000);
    TFileList list;
    // The folder is given with a trailing "/" here, and the file is still found exactly once.
    ListFiles(root + "/", "big.jpg", list);
    ASSERT_EQ(list.Count(), 1);
    const TFileRecord* r = list.Objects(0);
    EXPECT_EQ(r->Size, 5000);
    EXPECT_EQ(r->fullSize(), 5000);
    EXPECT_FALSE(r->isDirectory());
    const QDateTime modified = QFileInfo(root + "/big.jpg").lastModified();
    const QDate d = modified.date();
    const QTime t = modified.time();
    EXPECT_EQ(r->Time,
              packFileTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()));
    // Shifting Time right by 25 leaves the year counted from 1980, so the packed year field sits
    // in the highest bits.
    EXPECT_EQ(r->Time >> 25, std::uint32_t(d.year() - 1980));
}

// A folder that does not exist gives an empty result from both listers, with no error raised.
TEST(ListFiles, MissingFolderAddsNothing) {
    TFileList list;
    ListFiles("/no/such/folder", "*.jpg", list);
    EXPECT_EQ(list.Count(), 0);
    TShellListBox box;
    box.SetMask("*.jpg", false);
    box.SetDirectory("/no/such/folder");
    EXPECT_EQ(box.count(), 0);
}

// An empty directory falls back to the program's own folder. With the mask "*", the running test
// executable must appear among the entries.
TEST(TShellListBox, EmptyDirectoryListsTheProgramFolder) {
    TShellListBox box;
    box.SetMask("*", false);
    box.SetDirectory("");
    EXPECT_EQ(box.Directory(), QCoreApplication::applicationDirPath() + "/");
    EXPECT_TRUE(box.entries().contains(QCoreApplication::applicationFilePath()));
}

// With extensions hidden, only the last suffix is dropped ("a.b.jpg" becomes "a.b"), and a name
// that starts with a dot keeps its whole text. Full-path display then shows the whole path,
// extension included, even though extensions are still switched off.
TEST(TShellListBox, DisplayText) {
    TShellListBox box;
    const QString path = "/p/a.b.jpg";
    EXPECT_EQ(box.displayText(path), "a.b.jpg");
    box.SetShowExtention(false);
    EXPECT_EQ(box.displayText(path), "a.b");
    EXPECT_EQ(box.displayText("/p/.hidden"), ".hidden");
    box.SetShowFullPath(true);
    EXPECT_EQ(box.displayText(path), path);
}

// The rows are .hidden.jpg, a.JPG, b.jpeg and D.jpg, so item(1) is a.JPG. The click, Down and End
// each count once. The last Down is at the end already and emits neither signal, so the total is
// three.
TEST_F(ListingFolder, ClickRecordsTheCurrentEntryAndKeyboardMovesCountAsClicks) {
    TShellListBox list;
    list.SetMask("*.jpg;*.jpeg", false);
    list.SetDirectory(root);
    list.resize(200, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QSignalSpy clicks(&list, &TShellListBox::Clicked);
    QSignalSpy changes(&list, &TShellListBox::OnChange);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(1)).center());
    EXPECT_EQ(list.ClickedFile(), root + "/a.JPG");
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.ClickedFile(), root + "/b.jpeg");
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(list.ClickedFile(), root + "/D.jpg");
    QTest::keyClick(&list, Qt::Key_Down);  // already at the end: no change, no click
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_EQ(changes.count(), 3);
}

TEST(SortPathsForDisplay, CaseInsensitiveInEveryLocaleWithTiesByExactText) {
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Japanese, QLocale::Japan)}) {
        // The default locale is process-wide; it is changed for each pass and put back to C after
        // the loop so later tests are not affected.
        QLocale::setDefault(locale);
        QStringList paths{"/p/b.jpg", "/p/C.jpg", "/p/a.jpg", "/p/B.jpg", "/p/A.jpg"};
        sortPathsForDisplay(paths);
        // Ties that ignore case are broken by the exact text, so "A.jpg" comes before "a.jpg" and
        // "B.jpg" before "b.jpg" in every locale tried.
        EXPECT_EQ(paths, (QStringList{"/p/A.jpg", "/p/a.jpg", "/p/B.jpg", "/p/b.jpg", "/p/C.jpg"}))
            << locale.name().toStdString();
    }
    QLocale::setDefault(QLocale::c());
}
