#include "widgets/ShListbx.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QCoreApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "platform/BusyCursor.h"

namespace olmo {

bool wildcardMatch(QStringView name, QStringView pattern) {
    // Iterative matcher: remembers the last "*" and retries from one character further on a
    // mismatch, which is linear enough for file names and never recurses.
    qsizetype n = 0, p = 0;
    qsizetype starP = -1, starN = 0;
    const qsizetype nn = name.size(), pn = pattern.size();
    while (n < nn) {
        if (p < pn && (pattern[p] == u'?' || pattern[p] == name[n]) && pattern[p] != u'*') {
            ++n;
            ++p;
        } else if (p < pn && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pn && pattern[p] == u'*') ++p;
    return p == pn;
}

std::vector<qsizetype> displayOrder(const QStringList& texts) {
    std::vector<qsizetype> order(static_cast<std::size_t>(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) order[static_cast<std::size_t>(i)] = i;
    // Ties (texts equal without regard to case) go by exact text, then by position.
    auto tieBreak = [&texts](qsizetype a, qsizetype b) {
        if (const int c = texts[a].compare(texts[b]); c != 0) return c < 0;
        return a < b;
    };
    const QLocale locale;
    if (locale.language() == QLocale::C) {
        // Qt's collator ignores the case setting in its sort keys for the C locale.
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            if (const int c = texts[a].compare(texts[b], Qt::CaseInsensitive); c != 0) return c < 0;
            return tieBreak(a, b);
        });
        return order;
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    // Sort keys once per entry: comparing keys is much cheaper than collating pairs.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(order.size());
    for (const QString& t : texts) keys.push_back(collator.sortKey(t));
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (const int c =
                keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]);
            c != 0)
            return c < 0;
        return tieBreak(a, b);
    });
    return order;
}

void sortPathsForDisplay(QStringList& paths) {
    const std::vector<qsizetype> order = displayOrder(paths);
    QStringList sorted;
    sorted.reserve(paths.size());
    for (qsizetype i : order) sorted.push_back(std::move(paths[i]));
    paths = std::move(sorted);
}

namespace {

// Whether the entry is a directory (following symbolic links; a dangling link is neither
// a directory nor a file and is skipped).
enum class Kind { File, Directory, Missing };

Kind entryKind(int dirFd, const dirent* entry) {
    switch (entry->d_type) {
        case DT_REG:
            return Kind::File;
        case DT_DIR:
            return Kind::Directory;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat st;
            if (fstatat(dirFd, entry->d_name, &st, 0) != 0) return Kind::Missing;
            return S_ISDIR(st.st_mode) ? Kind::Directory : Kind::File;
        }
        default:
            return Kind::File;  // devices, pipes, sockets: listed like files
    }
}

}  // namespace

QStringList collectMatchingFiles(const QString& folder, const QString& mask) {
    const QStringList patterns = mask.toLower().split(u';');
    QStringList names;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir) return names;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) continue;
        const QString name = QFile::decodeName(raw);
        const QString lower = name.toLower();
        bool matched = false;
        for (const QString& pattern : patterns) {
            if (wildcardMatch(lower, pattern)) {
                matched = true;
                break;
            }
        }
        // Each directory entry is looked at once, so a file two patterns match is taken once.
        if (matched && entryKind(fd, entry) == Kind::File) names.push_back(name);
    }
    closedir(dir);
    // Every path shares the folder, so sorting the names sorts the paths.
    sortPathsForDisplay(names);
    for (QString& name : names) name.prepend(folder);
    return names;
}

namespace {

class ShellItemDelegate : public QStyledItemDelegate {
public:
    explicit ShellItemDelegate(TCustomShellListBox* list)
        : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(TCustomShellListBox::kItemHeight);
        return s;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString path = index.data(Qt::DisplayRole).toString();
        option->text = m_list->displayText(path);
        if (m_list->ShowIcon()) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = m_icons.icon(QFileInfo(path));
            option->decorationSize = QSize(16, 16);
        } else {
            option->features &= ~QStyleOptionViewItem::HasDecoration;
            option->icon = QIcon();
        }
    }

private:
    TCustomShellListBox* m_list;
    QFileIconProvider m_icons;
};

}  // namespace

TCustomShellListBox::TCustomShellListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new ShellItemDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTextElideMode(Qt::ElideNone);
}

void TCustomShellListBox::SetShowExtention(bool value) {
    if (value == m_showExtention) return;
    m_showExtention = value;
    viewport()->update();
}

void TCustomShellListBox::SetShowFullPath(bool value) {
    if (value == m_showFullPath) return;
    m_showFullPath = value;
    viewport()->update();
}

void TCustomShellListBox::SetShowIcon(bool value) {
    if (value == m_showIcon) return;
    m_showIcon = value;
    viewport()->update();
}

QString TCustomShellListBox::displayText(const QString& path) const {
    if (m_showFullPath) return path;
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (m_showExtention) return name;
    // A root has no file name: show it as a drive would be shown.
    if (name.isEmpty()) return QStringLiteral("(%1) ﾄﾞﾗｲﾌﾞ").arg(path.left(2));
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

QStringList TCustomShellListBox::entries() const {
    QStringList result;
    result.reserve(count());
    for (int i = 0; i < count(); ++i) result.push_back(item(i)->text());
    return result;
}

TShellListBox::TShellListBox(QWidget* parent) : TCustomShellListBox(parent) {
    setSortingEnabled(false);  // FillList hands over entries already sorted
    connect(this, &QListWidget::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) Click();
    });
}

void TShellListBox::SetDirectory(const QString& path) {
    m_directory = path;
    if (!m_directory.isEmpty() && !m_directory.endsWith(u'/')) m_directory += u'/';
    FillList();
}

void TShellListBox::SetMask(const QString& patterns, bool refill) {
    m_mask = patterns;
    if (refill) FillList();
}

void TShellListBox::FillList() {
    clear();
    if (m_directory.isEmpty()) {
        m_directory = QCoreApplication::applicationDirPath();
        if (!m_directory.endsWith(u'/')) m_directory += u'/';
    }
    BusyCursor busy;
    const QStringList paths = collectMatchingFiles(m_directory, m_mask);
    addItems(paths);
}

void TShellListBox::Click() {
    const int row = currentRow();
    m_clickedFile = (row >= 0 && row < count()) ? item(row)->text() : QString();
    emit Clicked();
    emit OnChange();
}

void TShellListBox::keyPressEvent(QKeyEvent* event) {
    const int before = currentRow();
    TCustomShellListBox::keyPressEvent(event);
    // A keyboard move of the current entry counts as a click on it.
    if (currentRow() != before && currentRow() >= 0) Click();
}

void TShellListBox::mousePressEvent(QMouseEvent* event) {
    emit MouseDown(event->button());
    TCustomShellListBox::mousePressEvent(event);
}

}  // namespace olmo
