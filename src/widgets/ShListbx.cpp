/*
 * TCustomShellListBox holds full paths as item text, and its delegate paints displayText and,
 * optionally, a file icon in their place. TShellListBox fills the list from a folder through
 * collectMatchingFiles, or takes a ready list through SetEntries. Mouse clicks and keyboard moves
 * both end in Click, which records the path and emits Clicked, then OnChange.
 */
#include "widgets/ShListbx.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "platform/BusyCursor.h"

namespace olmo {

namespace {

class ShellItemDelegate : public QStyledItemDelegate {
public:
    explicit ShellItemDelegate(TCustomShellListBox* list)
        : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // A fixed height, together with uniform item sizes, keeps every row the same size.
        s.setHeight(TCustomShellListBox::kItemHeight);
        return s;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString path = index.data(Qt::DisplayRole).toString();
        // Only the painted text changes; each item's text stays the full path, which entries() and
        // Click read.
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
    // A display change needs only a repaint; the folder is not read again.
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

// Examples: "C:/pics/a.jpg" shows as "a.jpg", or as "a" with extensions hidden. A name whose only
// dot is at position 0, such as ".cfg", is kept whole. The root case is reached only when
// extensions are hidden.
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
    // The trailing "/" is added before the immediate re-read.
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
        // The fallback folder is stored, so Directory() reports it afterwards.
        m_directory = QCoreApplication::applicationDirPath();
        if (!m_directory.endsWith(u'/')) m_directory += u'/';
    }
    BusyCursor busy;
    const QStringList paths = collectMatchingFiles(m_directory, m_mask);
    addItems(paths);
}

// The folder is not read here, and an empty directory stays empty.
void TShellListBox::SetEntries(const QString& directory, const QStringList& paths) {
    m_directory = directory;
    if (!m_directory.isEmpty() && !m_directory.endsWith(u'/')) m_directory += u'/';
    clear();
    addItems(paths);
}

void TShellListBox::Click() {
    const int row = currentRow();
    // With no current row, ClickedFile becomes empty, yet both signals still fire.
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
    // A right press only leads to the pop-up menu: the selection and the current entry stay
    // as the user sees them, so the menu's commands act on those.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    TCustomShellListBox::mousePressEvent(event);
}

void TShellListBox::mouseReleaseEvent(QMouseEvent* event) {
    // The right-button release is swallowed as well, so the base class never sees a release
    // without its press.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    TCustomShellListBox::mouseReleaseEvent(event);
}

}  // namespace olmo
