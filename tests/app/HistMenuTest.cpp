// The recent-folder list and menu, on the program's settings file.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <memory>

#include "app/HistMenu.h"
#include "settings/SettingsFile.h"

using namespace olmo;

namespace {

// The settings section that holds the Count key and the numbered keys H0, H1 and so on.
const QString kSection = QStringLiteral("History");

// Separators come out as "-", so a whole menu layout can be compared as one list.
QStringList captions(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) out << (a->isSeparator() ? "-" : a->text());
    return out;
}

class HistMenuTest : public ::testing::Test {
protected:
    // Every test shares the one settings file at the default path. Removing it before and after
    // each test means none sees history stored by another.
    void SetUp() override { QFile::remove(SettingsFile::defaultPath()); }
    void TearDown() override { QFile::remove(SettingsFile::defaultPath()); }

    // Count is written as the full size, but null entries get no key. This leaves a gap at that
    // index, which the loader fills with its default text.
    static void store(const QStringList& folders) {
        SettingsFile ini;
        ini.WriteInteger(kSection, "Count", static_cast<int>(folders.size()));
        for (int i = 0; i < folders.size(); ++i)
            if (!folders[i].isNull())
                ini.WriteString(kSection, QStringLiteral("H%1").arg(i), folders[i]);
    }
    // "<absent>" tells a missing key apart from one stored with an empty value.
    static QString stored(const QString& key) {
        return SettingsFile().ReadString(kSection, key, "<absent>");
    }

    // The main window's arrangement: the target is a submenu inside the File menu.
    std::unique_ptr<THistoryMenu> activeOnSubmenu() {
        // The component is returned as a unique_ptr, so a test can destroy it at a chosen point
        // and check what it saved.
        auto history = std::make_unique<THistoryMenu>();
        history->SetTargetMenuItem(m_sub->menuAction());
        history->SetActive(true);
        return history;
    }

    // Members are built in declaration order: the bar first, then the File menu it owns, then the
    // submenu that the File menu owns. The history component must be built after them and gone
    // before them.
    QMenuBar m_bar;
    QMenu* m_file = m_bar.addMenu("&File");
    QMenu* m_sub = m_file->addMenu("履歴から開く(&H)");
};

}  // namespace

// Add returns 0, the index of the new entry. Once the list holds eight, each further folder drops
// the oldest.
TEST(HistoryListTest, KeepsEightNewestAndMovesRepeatsUpInTheirStoredSpelling) {
    THistoryList list;
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(list.Add(QStringLiteral("/f%1").arg(i)), 0);
    EXPECT_EQ(list.Count(), 8);
    EXPECT_EQ(list[0], "/f9");
    EXPECT_EQ(list[7], "/f2");  // /f1, the oldest, fell off

    // Folder names differ by case on this file system: only an exact repeat moves up.
    list.Add("/photos/Trip");
    // Trace, starting from f9..f2. Adding Trip gives [Trip, f9 … f3]. Adding f5 moves it up: [f5,
    // Trip, f9, f8, f7, f6, f4, f3]. The differently cased path is new: [PHOTOS, f5, Trip, f9 …].
    // The exact repeat of Trip then moves to the top: [Trip, PHOTOS, f5, f9 …].
    list.Add("/f5");
    list.Add("/PHOTOS/trip");
    list.Add("/photos/Trip");
    EXPECT_EQ(list.Count(), 8);
    EXPECT_EQ(list.Strings().mid(0, 4),
              QStringList({"/photos/Trip", "/PHOTOS/trip", "/f5", "/f9"}));
}

// Because H1 was never written, the loader gives that entry its default text. Every caption
// carries its index as an "&n " accelerator prefix.
TEST_F(HistMenuTest, LoadsNewestFirstWithTheDefaultTextForAMissingKey) {
    store({"/a", QString(), "/c"});
    const auto history = activeOnSubmenu();
    // The target is a submenu's action, so the entries go inside the submenu and the File menu
    // itself gains nothing.
    EXPECT_EQ(history->placementMode(), THistoryMenu::Submenu);
    EXPECT_EQ(captions(m_sub), QStringList({"&0 /a", "&1 History List", "&2 /c"}));
    EXPECT_EQ(captions(m_file), QStringList({"履歴から開く(&H)"}));
}

TEST_F(HistMenuTest, NinthFolderDropsTheOldestAndEntriesAreNumberedZeroToSeven) {
    const auto history = activeOnSubmenu();
    EXPECT_TRUE(m_sub->actions().isEmpty());
    // An empty folder name is ignored and the menu stays empty.
    history->AddHistory(QString());
    EXPECT_TRUE(m_sub->actions().isEmpty());
    for (int i = 1; i <= 9; ++i) history->AddHistory(QStringLiteral("/f%1").arg(i));
    const QStringList shown = captions(m_sub);
    ASSERT_EQ(shown.size(), 8);
    EXPECT_EQ(shown.front(), "&0 /f9");
    EXPECT_EQ(shown.back(), "&7 /f2");

    // SetHistoryNum(3) cuts the list to the three newest entries. A limit above eight is held at
    // eight.
    history->SetHistoryNum(3);
    EXPECT_EQ(captions(m_sub), QStringList({"&0 /f9", "&1 /f8", "&2 /f7"}));
    history->SetHistoryNum(20);
    EXPECT_EQ(history->HistoryNum(), 8);
    EXPECT_EQ(captions(m_sub).size(), 8);
}

// On load the fifth key repeats "/a" exactly and is dropped. "/A" and "/B" differ only by case and
// stay. The save then writes Count 4 and H0..H3.
TEST_F(HistMenuTest, SavingWritesTheCountAndLeavesStaleKeys) {
    // Exact repeats collapse on load: five keys give four entries.
    store({"/a", "/b", "/A", "/B", "/a"});
    {
        const auto history = activeOnSubmenu();
        EXPECT_EQ(captions(m_sub), QStringList({"&0 /a", "&1 /b", "&2 /A", "&3 /B"}));
    }  // an active component saves when it goes
    EXPECT_EQ(stored("Count"), "4");
    EXPECT_EQ(stored("H0"), "/a");
    EXPECT_EQ(stored("H3"), "/B");
    // Saving does not delete keys beyond the new Count, so the old H4 stays in the file.
    EXPECT_EQ(stored("H4"), "/a");
    // The next run reads only Count entries.
    const auto history = activeOnSubmenu();
    EXPECT_EQ(history->List().Count(), 4);
}

// Saving the full list is one rewrite of the settings file, not one per key.
TEST_F(HistMenuTest, SavingIsOneRewriteOfTheFile) {
    SettingsFile().WriteInteger(kSection, "Count", 0);  // the file and its folder exist
    auto history = activeOnSubmenu();
    for (int i = 1; i <= 8; ++i) history->AddHistory(QStringLiteral("/f%1").arg(i));
    const QFileInfo file(SettingsFile::defaultPath());
    // Every rewrite renames a finished temporary file over the settings file.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(file.absolutePath()).constData(),
                                IN_MOVED_TO | IN_CLOSE_WRITE),
              0);
    history.reset();
    int rewrites = 0;
    // The buffer is aligned for inotify_event. Each record is a fixed header followed by len bytes
    // of name, so p moves on by both.
    alignas(inotify_event) char buffer[64 * 1024];
    // The descriptor is non-blocking, so the loop stops once read finds no more queued events
    // instead of waiting for new ones.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0 && file.fileName() == QString::fromLocal8Bit(event->name))
                ++rewrites;
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(rewrites, 1);
    EXPECT_EQ(stored("Count"), "8");
    EXPECT_EQ(stored("H0"), "/f8");
}

// Trace of the second choice, starting from [/c, /a, /b b]. actions()[2] is "/b b". The handler
// first adds /elsewhere, giving [/elsewhere, /c, /a, /b b]. Moving the choice up afterwards gives
// [/b b, /elsewhere, /c, /a], so the move happens after the signal's handlers have run.
TEST_F(HistMenuTest, ChoosingAnEntryReportsTheFolderAndMovesItToTheTop) {
    store({"/a", "/b b", "/c"});
    const auto history = activeOnSubmenu();
    QSignalSpy spy(history.get(), &THistoryMenu::HistorySelected);
    m_sub->actions()[2]->trigger();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), "/c");
    EXPECT_EQ(captions(m_sub), QStringList({"&0 /c", "&1 /a", "&2 /b b"}));

    // The handler may open another folder first; the chosen one still ends on top.
    QObject::connect(history.get(), &THistoryMenu::HistorySelected, history.get(),
                     [&](const QString&) { history->AddHistory("/elsewhere"); });
    m_sub->actions()[2]->trigger();
    EXPECT_EQ(captions(m_sub).mid(0, 2), QStringList({"&0 /b b", "&1 /elsewhere"}));
}

// With nothing connected to HistorySelected, choosing an entry leaves the order as it was: the
// move to the top goes with a handler being there.
TEST_F(HistMenuTest, WithoutAHandlerChoosingDoesNothing) {
    store({"/a", "/b"});
    const auto history = activeOnSubmenu();
    m_sub->actions()[1]->trigger();
    EXPECT_EQ(captions(m_sub), QStringList({"&0 /a", "&1 /b"}));
}

// Three arrangements are checked. A menu-bar menu that already has items gets a separator of its
// own. A separator target gets the entries right after it. Deactivating or destroying the
// component removes what it added and nothing else.
TEST_F(HistMenuTest, PlacementModes) {
    store({"/a", "/b"});
    {
        // A menu-bar item that already has items: a separator, then the entries.
        m_file->addAction("&Quit");
        THistoryMenu history;
        history.SetTargetMenuItem(m_file->menuAction());
        history.SetActive(true);
        EXPECT_EQ(history.placementMode(), THistoryMenu::TopLevel);
        EXPECT_EQ(captions(m_file),
                  QStringList({"履歴から開く(&H)", "&Quit", "-", "&0 /a", "&1 /b"}));
        history.SetActive(false);
        EXPECT_EQ(captions(m_file), QStringList({"履歴から開く(&H)", "&Quit"}));
    }
    {
        // A separator in a menu: right after it, behind a separator of its own.
        QAction* mark = m_file->insertSeparator(m_file->actions().back());
        THistoryMenu history;
        history.SetTargetMenuItem(mark);
        history.SetActive(true);
        EXPECT_EQ(history.placementMode(), THistoryMenu::AfterSeparator);
        EXPECT_EQ(captions(m_file),
                  QStringList({"履歴から開く(&H)", "-", "-", "&0 /a", "&1 /b", "&Quit"}));
        // Adding a folder rebuilds the entries in place, between the component's separator and
        // &Quit, and renumbers them.
        history.AddHistory("/c");
        EXPECT_EQ(captions(m_file),
                  QStringList({"履歴から開く(&H)", "-", "-", "&0 /c", "&1 /a", "&2 /b", "&Quit"}));
    }
    // The component is gone with its separator and entries, while the target separator it was
    // given stays.
    EXPECT_EQ(captions(m_file), QStringList({"履歴から開く(&H)", "-", "&Quit"}));
}

// Activation without a target throws std::runtime_error and leaves the component inactive.
TEST_F(HistMenuTest, ActivationWithoutATargetFails) {
    THistoryMenu history;
    try {
        history.SetActive(true);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ターゲットが指定されていません");
    }
    EXPECT_FALSE(history.Active());
}

// Deleting the target's menu deactivates the component, and the list is saved at that moment,
// while the component itself still exists.
TEST_F(HistMenuTest, TheListIsSavedWhenTheMenusGoFirst) {
    auto history = activeOnSubmenu();
    history->AddHistory("/kept");
    delete m_sub;
    EXPECT_FALSE(history->Active());
    EXPECT_EQ(stored("H0"), "/kept");
    EXPECT_EQ(stored("Count"), "1");
}
