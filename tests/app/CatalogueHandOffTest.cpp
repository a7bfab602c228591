// The catalogue run from the main window: its file commands keep the main window's list
// up to date, its folder goes into the recent folders, and it hands back its selection.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/HistMenu.h"
#include "app/MainP.h"
#include "app/Startup.h"
#include "catalogue/Catalog.h"
#include "codecs/JpegImage.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"
#include "support/Wait.h"
#include "widgets/StatusBar.h"

using namespace olmo;

namespace {

// Writes a real 32×24 JPEG so the catalogue can build a thumbnail for it; a failed ASSERT_TRUE
// returns only from this helper, and the test itself keeps running.
void writeJpeg(const QString& path) {
    const std::vector<std::uint8_t> bytes = JpegImage::encode(Bitmap(32, 24), 80);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// Runs work on the catalogue once it has built its thumbnails.
void whenCatalogueLoaded(const std::function<void(TCatalogForm&)>& work) {
    QTimer::singleShot(10, [work] {
        auto* form = qobject_cast<TCatalogForm*>(QApplication::activeModalWidget());
        // runCatalogue blocks in a modal loop, so this check reschedules itself every 10 ms until
        // the modal widget is the catalogue and its thumbnails are built, and only then runs work.
        if (!form || !form->loaded()) return whenCatalogueLoaded(work);
        work(*form);
    });
}

}  // namespace

TEST(CatalogueHandOffTest, DeleteRefreshesTheMainListAndToMainHandsBackTheSelection) {
    registerPictureFormats();
    // Starts with no settings file and points the data and cache folders into the temporary
    // directory, so the trash and cache written during the run land there; the old values are put
    // back at the end.
    QFile::remove(SettingsFile::defaultPath());
    QTemporaryDir dir;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toLocal8Bit());
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) writeJpeg(dir.filePath(name));

    {
        TMain w;
        w.show();
        ScriptedUiServices ui;
        // The scripted file chooser answers a.jpg, so the main window lists that folder's three
        // files.
        ui.answerPath(dir.filePath("a.jpg"));
        w.findChild<QAction*>("Open1")->trigger();
        ASSERT_EQ(w.session().fileCount(), 3);

        // Queued before runCatalogue blocks: selects the second entry, answers Yes and deletes it
        // (b.jpg), then selects the new second entry (c.jpg) and hands it back, which ends the
        // catalogue as accepted.
        whenCatalogueLoaded([&ui](TCatalogForm& form) {
            form.ImageCatalog->item(1)->setSelected(true);
            ui.answerButton(UiServices::Yes);
            form.action("Delete1")->trigger();
            form.ImageCatalog->clearSelection();
            form.ImageCatalog->item(1)->setSelected(true);  // c.jpg now
            form.action("ToMain1")->trigger();
        });
        const CatalogResult result = w.runCatalogue(&w, dir.path());
        EXPECT_TRUE(result.accepted);
        EXPECT_EQ(result.paths, QStringList{dir.filePath("c.jpg")});
        // The catalogue showed the main window's folder: its list was read again.
        EXPECT_EQ(w.session().fileCount(), 2);
        EXPECT_EQ(w.StatusBar1->panelText(0), " Total： 2 files");
        // The catalogue's folder is stored as the browse folder and becomes the first entry of the
        // history menu.
        EXPECT_EQ(SettingsFile().ReadString("BrowseFolder", "OpenDir", ""), dir.path());
        const auto* history = w.findChild<THistoryMenu*>("HistoryMenu1");
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(history->List()[0], dir.path());

        // Leaving through ToDialog1 closes the catalogue without handing anything back, so the
        // result is not accepted.
        whenCatalogueLoaded([](TCatalogForm& form) { form.action("ToDialog1")->trigger(); });
        EXPECT_FALSE(w.runCatalogue(&w, dir.path()).accepted);
    }
    // Runs only after the block above has destroyed the window, so nothing writes the settings
    // file again after it is removed.
    QFile::remove(SettingsFile::defaultPath());
    qputenv("XDG_DATA_HOME", oldData);
    qputenv("XDG_CACHE_HOME", oldCache);
}
