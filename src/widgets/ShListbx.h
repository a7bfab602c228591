#pragma once
// TShellListBox: a list of the files of one folder that match a set of wildcard patterns,
// held as full paths and shown as file names (or full paths, or names without extension).
// Used by the main window, the slideshow and the sequential-rename dialog.

#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>
#include "platform/files/FolderListing.h"

namespace olmo {

class TCustomShellListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 17;

    explicit TCustomShellListBox(QWidget* parent = nullptr);

    bool ShowExtention() const { return m_showExtention; }
    bool ShowFullPath() const { return m_showFullPath; }
    bool ShowIcon() const { return m_showIcon; }
    void SetShowExtention(bool value);
    void SetShowFullPath(bool value);
    void SetShowIcon(bool value);

    // The text shown for an entry (a full path) under the current display properties.
    QString displayText(const QString& path) const;

    // The full paths of all entries.
    QStringList entries() const;

private:
    bool m_showExtention = true;
    bool m_showFullPath = false;
    bool m_showIcon = true;
};

class TShellListBox : public TCustomShellListBox {
    Q_OBJECT
public:
    explicit TShellListBox(QWidget* parent = nullptr);

    // The folder listed, always with a trailing "/" once set to a non-empty text.
    QString Directory() const { return m_directory; }
    void SetDirectory(const QString& path);
    QString Mask() const { return m_mask; }
    // Stores the patterns and, unless refill is false, re-reads the folder.
    void SetMask(const QString& patterns, bool refill = true);
    // Full path of the entry that was current at the last click.
    QString ClickedFile() const { return m_clickedFile; }

    // Shows paths, files of directory already in display order, without reading the folder
    // (a list that shows a session's files).
    void SetEntries(const QString& directory, const QStringList& paths);
    // Re-reads the folder. An empty Directory lists the executable's folder.
    virtual void FillList();
    // Records ClickedFile and fires the click, then OnChange. Runs on a mouse click on an
    // entry and when the keyboard moves the current entry.
    void Click();

signals:
    void Clicked();
    void OnChange();
    // A mouse button went down anywhere on the list.
    void MouseDown(Qt::MouseButton button);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A right button changes neither the selection nor the current entry.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_directory;
    QString m_mask;
    QString m_clickedFile;
};

}  // namespace olmo
