/*
 * Drives the Qt-backed dialog services through their blocking calls. Each test arms whenModal
 * first, then makes the service call; a polling timer finds the modal dialog once exec() has
 * started, reads or edits it and closes it, and the test then checks what the service returned.
 * The order matters: nothing after a service call runs until its dialog closes, so the closing
 * action must be armed before the call. The tests cover a message box, text input, file and
 * program choosers, and a font dialog with a colour button.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "widgets/QtUiServices.h"

namespace olmo {
namespace {

// Runs act on the modal dialog once it is up (the real services block in exec()).
void whenModal(std::function<void(QWidget*)> act) {
    // The timer has no parent; it frees itself with deleteLater once it has found a modal widget.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // Polling works because the blocking exec() runs its own event loop, which keeps delivering
    // the timeouts. The timer is stopped before act runs, so that a dialog act opens modally on
    // top cannot fire this same callback a second time.
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

TEST(QtUiServices, MessageBoxShowsCaptionJapaneseButtonsAndReturnsThePressedOne) {
    QtUiServices services;
    QString title, text;
    QStringList buttons;
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        // The box is closed by clicking a button, so the answer must come from the button pressed.
        box->button(QMessageBox::No)->click();
    });
    const auto answer =
        services.messageBox("消去しますか", "確認", UiServices::Icon::Question,
                            UiServices::Yes | UiServices::No | UiServices::Cancel, UiServices::No);
    EXPECT_EQ(answer, UiServices::No);
    EXPECT_EQ(title, QStringLiteral("確認"));
    EXPECT_EQ(text, QStringLiteral("消去しますか"));
    // One button for each flag in Yes | No | Cancel.
    ASSERT_EQ(buttons.size(), 3);
    // Qt's own translations give the standard buttons Japanese texts.
    EXPECT_TRUE(buttons.join(u' ').contains(QStringLiteral("はい")))
        << buttons.join(u' ').toStdString();

    // Closing a box with Escape answers Cancel when offered.
    whenModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->reject(); });
    // reject() is what Escape does; with Ok | Cancel offered, the service must turn it into
    // Cancel.
    EXPECT_EQ(services.messageBox("t", "警告", UiServices::Icon::Warning,
                                  UiServices::Ok | UiServices::Cancel),
              UiServices::Cancel);
}

TEST(QtUiServices, InputTextReturnsTheTextOrNothingOnCancel) {
    QtUiServices services;
    whenModal([](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // The third argument of inputText is the text first shown in the field.
        EXPECT_EQ(dialog->textValue(), QStringLiteral("a.jpg"));
        dialog->setTextValue(QStringLiteral("b.jpg"));
        dialog->accept();
    });
    EXPECT_EQ(services.inputText("名前の変更", "新しい名前", "a.jpg"),
              std::optional<QString>(QStringLiteral("b.jpg")));
    // Rejecting stands for the Cancel button; the service must then return nullopt, not the
    // unchanged starting text.
    whenModal([](QWidget* w) { qobject_cast<QInputDialog*>(w)->reject(); });
    EXPECT_EQ(services.inputText("名前の変更", "新しい名前", "a.jpg"), std::nullopt);
}

// Filters are given as the user reads them, with ";" between patterns; the chooser shows
// them unchanged and filters by every pattern.
TEST(QtUiServices, FileChooserShowsFilterTextsAsGivenAndUsesEveryPattern) {
    QTemporaryDir dir;
    for (const char* name : {"a.jpg", "b.jpeg", "c.png"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QtUiServices services;
    QStringList shown;
    QStringList patterns;
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // "fileTypeCombo" and "fileNameEdit" are object names of the widgets in Qt's own file
        // dialog, so the test needs that dialog rather than a platform one.
        auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
        // The model's name filters are the patterns of the selected filter; the test expects
        // "*.jpg;*.jpeg" split into two patterns.
        patterns = dialog->findChild<QFileSystemModel*>()->nameFilters();
        // selectFile leaves the name field alone while it has the focus, which it may have by
        // now: type the name instead, as a user would.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("b.jpeg"));
        static_cast<QDialog*>(dialog)->accept();
    });
    // selected works both ways: it picks the filter shown first and receives the filter in use
    // when the dialog closes, which stays the same here because the test never switches filter.
    QString selected = QStringLiteral("JPEGファイル(*.jpg;*.jpeg)");
    const QString chosen =
        services.openFile("開く", dir.path(), "JPEGファイル(*.jpg;*.jpeg);;PNG (*.png)", &selected);
    EXPECT_EQ(shown, QStringList({"JPEGファイル(*.jpg;*.jpeg)", "PNG (*.png)"}));
    EXPECT_EQ(patterns, QStringList({"*.jpg", "*.jpeg"}));
    EXPECT_EQ(chosen, dir.filePath("b.jpeg"));
    EXPECT_EQ(selected, "JPEGファイル(*.jpg;*.jpeg)");
}

// A program chooser lists what can be run and the folders, whatever the names.
TEST(QtUiServices, ProgramChooserListsOnlyExecutableFilesAndFolders) {
    QTemporaryDir dir;
    for (const char* name : {"edit", "notes.txt"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Only "edit" gets the owner execute bit. The "(*)" pattern alone would also match notes.txt,
    // so only the executable check can hide that file.
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("edit"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QDir(dir.path()).mkdir("bin"));
    QtUiServices services;
    QStringList listed;
    QStringList shown;
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        auto* files = dialog->findChild<QFileSystemModel*>();
        // The file system model holds every entry read; the proxy model is what the dialog shows,
        // so the listing is taken through mapFromSource.
        QAbstractProxyModel* visible = dialog->proxyModel();
        if (files && visible) {
            // The folder is read on a worker thread: wait until all three entries are in.
            const QModelIndex folder = files->index(dir.path());
            // Waits up to 500 times 10 ms for bin, edit and notes.txt to be loaded.
            for (int i = 0; i < 500 && files->rowCount(folder) < 3; ++i) QTest::qWait(10);
            EXPECT_EQ(files->rowCount(folder), 3);
            const QModelIndex root = visible->mapFromSource(folder);
            // Only the rows the proxy keeps are listed; notes.txt must be missing from them.
            for (int row = 0; row < visible->rowCount(root); ++row)
                listed << visible->index(row, 0, root).data().toString();
        }
        auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
        // With no combo the list stays empty, and the check below fails.
        for (int i = 0; combo && i < combo->count(); ++i) shown << combo->itemText(i);
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QStringLiteral("edit"));
        static_cast<QDialog*>(dialog)->accept();
    });
    const QString chosen =
        services.chooseProgram("開く", dir.path(), "アプリケーションファイル(*)");
    // Sorted so the check does not depend on the order in which the proxy lists its rows.
    listed.sort();
    EXPECT_EQ(listed, QStringList({"bin", "edit"}));
    EXPECT_EQ(shown, QStringList({"アプリケーションファイル(*)"}));
    EXPECT_EQ(chosen, dir.filePath("edit"));
}

TEST(QtUiServices, FontDialogWithColourReturnsBothOrNothing) {
    QtUiServices services;
    QFont chosenFont(QStringLiteral("IPAPGothic"), 12);
    whenModal([&](QWidget* w) {
        // The modal widget is a dialog holding a QFontDialog named "fontDialog" and a "btnColor"
        // button, not a bare QFontDialog.
        auto* fonts = w->findChild<QFontDialog*>("fontDialog");
        ASSERT_NE(fonts, nullptr);
        fonts->setCurrentFont(chosenFont);
        // The colour button opens the colour dialog on top.
        whenModal([w](QWidget* top) {
            auto* colours = qobject_cast<QColorDialog*>(top);
            ASSERT_NE(colours, nullptr);
            colours->setCurrentColor(QColor(1, 2, 3));
            colours->accept();
            // Deferred to the event loop, so the outer dialog is accepted only after the colour
            // dialog's exec() has returned.
            QTimer::singleShot(0, w, [w] { qobject_cast<QDialog*>(w)->accept(); });
        });
        w->findChild<QPushButton*>("btnColor")->click();
    });
    // colour goes in black and must come back holding the colour chosen in the dialog.
    QColor colour(Qt::black);
    const auto font = services.chooseFont(QFont(), &colour);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->family(), chosenFont.family());
    EXPECT_EQ(font->pointSize(), 12);
    EXPECT_EQ(colour, QColor(1, 2, 3));

    // Cancel leaves the colour as it was.
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // On reject the service returns nullopt and leaves colour as the first call set it.
    EXPECT_EQ(services.chooseFont(QFont(), &colour), std::nullopt);
    EXPECT_EQ(colour, QColor(1, 2, 3));
}

}  // namespace
}  // namespace olmo
