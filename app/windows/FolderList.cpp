/*
 * Turns a FolderOutline into a flat Qt list and the list into input. FolderListModel keeps the
 * visible rows (folder id and depth) in order, rebuilding them on reset and splicing rows in or
 * out on expand and collapse. FolderListView draws each row through a delegate that asks the model
 * for a FolderRow look, and turns clicks and keys into disclosureClicked and keepClicked with a
 * row number. RootRow draws the same kind of row for the top check box. The model shares the
 * outline and states by pointer and keeps only the address of the caller's expanded set, which
 * must outlive its use.
 */
#include "app/windows/FolderList.h"

#include "app/windows/DisplayText.h"
#include "app/windows/FolderListAccessible.h"
#include "app/windows/Style.h"
#include "kit/model/SyncPrefs.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace pandrel {
namespace {

// Draws each row entirely through FolderRow, bypassing the base delegate's drawing, at one fixed
// height.
class FolderRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto* model = qobject_cast<const FolderListModel*>(index.model());
        if (!model)
            return;
        // The focus ring shows only after focus has moved by keyboard in the window, so a mouse
        // click does not draw it.
        const bool focused = option.state.testFlag(QStyle::State_HasFocus) && option.widget &&
                             option.widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
        model->look(index.row()).paint(*painter, option.rect, option.palette, focused);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Every row has the same height, which is what setUniformItemSizes in the view relies on.
        return {option.rect.width(), FolderRow::height};
    }
};

} // namespace

FolderListModel::FolderListModel(QObject* parent)
    : QAbstractListModel(parent), outline_(std::make_shared<FolderOutline>()),
      states_(std::make_shared<States>()) {}

void FolderListModel::reset(std::shared_ptr<const FolderOutline> outline,
                            const FolderOutline::Expanded& expanded, std::shared_ptr<const States> states) {
    // Begun before the data is swapped, so views drop their indexes into the old rows.
    beginResetModel();
    outline_ = std::move(outline);
    states_ = std::move(states);
    // Only the address is kept: `expanded` must stay alive while the model is read, until a later
    // reset or expand replaces it.
    expanded_ = &expanded;
    rows_.clear();
    // Rows start under the root id at depth 0, and each expanded folder's rows follow it,
    // recursively.
    outline_->appendVisibleRows(std::string(tovik::SyncPrefs::rootID), 0, expanded, rows_);
    endResetModel();
}

void FolderListModel::setStates(std::shared_ptr<const States> states) {
    states_ = std::move(states);
    // An empty list has no index range to report; otherwise every row is marked, since any
    // folder's state may have changed.
    if (!rows_.empty())
        emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1), {StateRole});
}

// `row` must be in range. Example: row 2 at depth 1 with three children, none of them expanded,
// gives three rows at depth 2, inserted as rows 3 to 5.
void FolderListModel::expand(int row, const FolderOutline::Expanded& expanded) {
    expanded_ = &expanded;
    std::vector<FolderOutline::VisibleRow> below;
    outline_->appendVisibleRows(rows_[row].id, rows_[row].depth + 1, expanded, below);
    // Signalled even without children, so that the row's arrow is drawn again.
    emit dataChanged(index(row), index(row), {ExpandedRole});
    if (below.empty())
        return;
    beginInsertRows({}, row + 1, row + static_cast<int>(below.size()));
    rows_.insert(rows_.begin() + row + 1, std::make_move_iterator(below.begin()),
                 std::make_move_iterator(below.end()));
    endInsertRows();
}

void FolderListModel::collapse(int row) {
    const auto depth = rows_[row].depth;
    int end = row + 1;
    // The rows after `row` that are deeper than it are its descendants, and the first row at its
    // depth or above ends them. Example: with depths 0, 1, 2, 2, 1, collapsing row 1 stops at row
    // 4 and removes rows 2 and 3.
    while (end < static_cast<int>(rows_.size()) && rows_[end].depth > depth)
        ++end;
    emit dataChanged(index(row), index(row), {ExpandedRole});
    if (end == row + 1)
        return;
    beginRemoveRows({}, row + 1, end - 1);
    rows_.erase(rows_.begin() + row + 1, rows_.begin() + end);
    endRemoveRows();
}

// A folder missing from the states counts as unchecked.
tovik::CheckState FolderListModel::state(const std::string& id) const {
    auto found = states_->find(id);
    return found == states_->end() ? tovik::CheckState::unchecked : found->second;
}

FolderRow FolderListModel::look(int row) const {
    const auto& visible = rows_[row];
    FolderRow look;
    look.depth = visible.depth;
    look.state = state(visible.id);
    look.hasChildren = outline_->hasChildren(visible.id);
    // With no expanded set yet (before reset or expand), nothing is expanded.
    look.expanded = expanded_ && expanded_->contains(visible.id);
    // Cleaned the same way as Qt::DisplayRole, so the drawn title and the display text agree.
    look.title = DisplayText::line(outline_->name(visible.id));
    return look;
}

int FolderListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root index has rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant FolderListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const auto& visible = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText::line(outline_->name(visible.id));
    case IdRole:
        return QString::fromStdString(visible.id);
    case DepthRole:
        // Depth is a 64-bit integer, so it goes out as qlonglong and not int.
        return static_cast<qlonglong>(visible.depth);
    case StateRole:
        return static_cast<int>(state(visible.id));
    case HasChildrenRole:
        return outline_->hasChildren(visible.id);
    case ExpandedRole:
        return expanded_ && expanded_->contains(visible.id);
    default:
        return {};
    }
}

FolderListView::FolderListView(QWidget* parent) : QListView(parent) {
    // Installed before any query about this view, so assistive technology gets
    // FolderListAccessible for it.
    FolderListAccessible::install();
    setObjectName(QStringLiteral("folderList"));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new FolderRowDelegate(this));
    viewport()->setAutoFillBackground(false);
    setViewportMargins(0, 4, 0, 4);
}

// `row` is written only when the point lies on a valid index. The arrow is tested first, and only
// for folders with children.
FolderListView::Target FolderListView::targetAt(const QPoint& at, int& row) const {
    const QModelIndex index = indexAt(at);
    const auto* list = qobject_cast<const FolderListModel*>(model());
    if (!index.isValid() || !list)
        return Target::none;
    row = index.row();
    const FolderRow look = list->look(row);
    const QRect rect = visualRect(index);
    if (look.hasChildren && look.disclosureRect(rect).contains(at))
        return Target::disclosure;
    if (look.keepRect(rect).contains(at))
        return Target::keep;
    return Target::none;
}

void FolderListView::mousePressEvent(QMouseEvent* event) {
    // Only left presses are remembered; any other button clears the press, so its release makes no
    // click.
    pressed_ =
        event->button() == Qt::LeftButton ? targetAt(event->position().toPoint(), pressedRow_) : Target::none;
    QListView::mousePressEvent(event);
}

void FolderListView::mouseReleaseEvent(QMouseEvent* event) {
    int row = -1;
    const Target released =
        event->button() == Qt::LeftButton ? targetAt(event->position().toPoint(), row) : Target::none;
    QListView::mouseReleaseEvent(event);
    // A click: pressed and released on the same button of the same row.
    if (released != Target::none && released == pressed_ && row == pressedRow_) {
        // Cleared so that one press cannot yield two clicks.
        pressed_ = Target::none;
        if (released == Target::disclosure)
            emit disclosureClicked(row);
        else
            emit keepClicked(row);
    }
}

void FolderListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click is a click of its own.
    mousePressEvent(event);
}

void FolderListView::keyPressEvent(QKeyEvent* event) {
    // Space, Right and Left are taken only when there is a current row; otherwise, and for other
    // keys, the list's own navigation runs.
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        const bool expanded = current.data(FolderListModel::ExpandedRole).toBool();
        const bool parent = current.data(FolderListModel::HasChildrenRole).toBool();
        switch (event->key()) {
        case Qt::Key_Space:
            emit keepClicked(current.row());
            return;
        case Qt::Key_Right:
            // Right opens a closed folder with children and Left closes an open one; either key is
            // consumed even when nothing changes, so it never moves the list.
            if (parent && !expanded)
                emit disclosureClicked(current.row());
            return;
        case Qt::Key_Left:
            if (parent && expanded)
                emit disclosureClicked(current.row());
            return;
        default:
            break;
        }
    }
    QListView::keyPressEvent(event);
}

RootRow::RootRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rootRow"));
    // The same height as a list row, so the two line up.
    setFixedHeight(FolderRow::height);
    setFocusPolicy(Qt::StrongFocus);
    look_.isRoot = true;
    look_.title = QStringLiteral("Sync everything");
    setAccessibleName(look_.title);
    setAccessibleDescription(look_.stateText());
}

void RootRow::setState(tovik::CheckState state) {
    look_.state = state;
    setAccessibleDescription(look_.stateText());
    update();
}

void RootRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    look_.paint(painter, rect(), palette(), Style::showsFocus(this));
}

void RootRow::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release inside the keep button counts, and unlike the list, where the press happened
    // is not checked.
    if (event->button() == Qt::LeftButton && keepRect().contains(event->position().toPoint()))
        emit keepClicked();
    QWidget::mouseReleaseEvent(event);
}

void RootRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        emit keepClicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace pandrel
