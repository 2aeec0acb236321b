/*
 * Exposes the drawn folder rows to assistive technology. A factory installed once makes a
 * FolderListAccessible for each FolderListView; it hands out one RowPart per row number, and each
 * row hands out two button RowParts, each registered with QAccessible on first request with its id
 * cached so later requests return the same interface. A RowPart holds only the view, a row number
 * and a part, and reads the model's FolderRow look afresh on each call, so it follows whichever
 * folder sits at that row. Actions emit the view's disclosureClicked and keepClicked, as a mouse
 * click would.
 */
#include "app/windows/FolderListAccessible.h"

#include "app/windows/FolderList.h"

#include <QPointer>
#include <array>
#include <mutex>

namespace pandrel {
namespace {

// A row of the list, or one of its buttons.
class RowPart : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    enum class Part { row, disclosure, keep };

    RowPart(FolderListView* view, int row, Part part) : view_(view), row_(row), part_(part) {}
    // A row deletes the button interfaces it registered; the list deletes its rows in its own
    // destructor.
    ~RowPart() override {
        for (auto id : buttons_)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    // Valid while the view lives (QPointer clears itself), its model is a FolderListModel and the
    // row number is below the row count; parts past the end of a shrunk list turn invalid and are
    // not removed.
    bool isValid() const override { return view_ && model() && row_ < model()->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override {
        if (!view_)
            return nullptr;
        auto* list = QAccessible::queryAccessibleInterface(view_);
        // A button's parent is the row interface of the same number, obtained from the list.
        return part_ == Part::row ? list : list->child(row_);
    }
    // Only rows have children: index 0 is the disclosure arrow, index 1 the keep button.
    int childCount() const override { return part_ == Part::row ? 2 : 0; }
    QAccessibleInterface* child(int index) const override {
        if (part_ != Part::row || index < 0 || index > 1)
            return nullptr;
        // Mutable, so that the const child() can register the interface on first use.
        auto& id = buttons_[static_cast<std::size_t>(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(
                new RowPart(view_, row_, index == 0 ? Part::disclosure : Part::keep));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (child(i)->rect().contains(x, y))
                return child(i);
        return nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        const FolderRow row = look();
        switch (t) {
        case QAccessible::Name:
            // The row and its keep button both take the folder's title as their name; only the
            // arrow has no description.
            return part_ == Part::disclosure ? row.disclosureText() : row.title;
        case QAccessible::Description:
            return part_ == Part::disclosure ? QString() : row.stateText();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        QRect rect = view_->visualRect(model()->index(row_));
        if (part_ == Part::disclosure)
            rect = look().disclosureRect(rect);
        else if (part_ == Part::keep)
            rect = look().keepRect(rect);
        // visualRect is in viewport coordinates; mapped to screen coordinates, as rect() and
        // childAt use.
        return {view_->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
    }
    QAccessible::Role role() const override {
        switch (part_) {
        case Part::disclosure:
            return QAccessible::Button;
        case Part::keep:
            return QAccessible::CheckBox;
        case Part::row:
            break;
        }
        return QAccessible::ListItem;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const FolderRow row = look();
        switch (part_) {
        case Part::row:
            state.focusable = true;
            // Focused only when the view has focus and its current row is this one, as the list's
            // focusChild reports.
            state.focused = view_->hasFocus() && view_->currentIndex().row() == row_;
            break;
        case Part::disclosure:
            // A folder without sub-folders keeps the arrow's place, unseen and unusable.
            state.invisible = state.disabled = !row.hasChildren;
            state.expandable = row.hasChildren;
            state.expanded = row.hasChildren && row.expanded;
            state.collapsed = row.hasChildren && !row.expanded;
            break;
        case Part::keep:
            state.checkable = true;
            state.checked = row.state == tovik::CheckState::checked;
            // A mixed state is reported as checkStateMixed, with checked left false.
            state.checkStateMixed = row.state == tovik::CheckState::mixed;
            break;
        }
        return state;
    }

    // Every part answers with the action interface, even a row, whose action list is then empty.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override {
        if (!isValid())
            return {};
        if (part_ == Part::disclosure)
            return look().hasChildren ? QStringList{pressAction()} : QStringList{};
        return part_ == Part::keep ? QStringList{toggleAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        // Unknown names are ignored, and so is any action on an invalid part, because its action
        // list is then empty.
        if (!actionNames().contains(name))
            return;
        if (part_ == Part::disclosure)
            emit view_->disclosureClicked(row_);
        else
            emit view_->keepClicked(row_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    FolderListModel* model() const { return qobject_cast<FolderListModel*>(view_->model()); }
    FolderRow look() const { return model()->look(row_); }

    QPointer<FolderListView> view_;
    int row_;
    Part part_;
    mutable std::array<QAccessible::Id, 2> buttons_{};
};

QAccessibleInterface* folderListFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<FolderListView*>(object))
        return new FolderListAccessible(view);
    return nullptr;
}

} // namespace

FolderListAccessible::FolderListAccessible(FolderListView* view)
    : QAccessibleWidget(view, QAccessible::List) {}

FolderListAccessible::~FolderListAccessible() {
    for (auto id : rows_)
        if (id)
            QAccessible::deleteAccessibleInterface(id);
}

void FolderListAccessible::install() {
    static std::once_flag once;
    // call_once keeps a second view from installing the factory again.
    std::call_once(once, [] { QAccessible::installFactory(folderListFactory); });
}

FolderListView* FolderListAccessible::view() const {
    return static_cast<FolderListView*>(widget());
}

int FolderListAccessible::childCount() const {
    return view()->model() ? view()->model()->rowCount() : 0;
}

QAccessibleInterface* FolderListAccessible::child(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    const auto at = static_cast<std::size_t>(index);
    // Grown up to the index asked for; the slots in between stay 0 until they are asked for.
    if (rows_.size() <= at)
        rows_.resize(at + 1);
    if (!rows_[at])
        rows_[at] = QAccessible::registerAccessibleInterface(new RowPart(view(), index, RowPart::Part::row));
    return QAccessible::accessibleInterface(rows_[at]);
}

int FolderListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Searches only among the rows made so far; a cached row at or beyond the current count gives
    // -1.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] && QAccessible::accessibleInterface(rows_[i]) == child)
            return static_cast<int>(i) < childCount() ? static_cast<int>(i) : -1;
    return -1;
}

QAccessibleInterface* FolderListAccessible::childAt(int x, int y) const {
    // x and y are screen coordinates, mapped into the viewport, where indexAt works.
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* FolderListAccessible::focusChild() const {
    const QModelIndex current = view()->currentIndex();
    // No focused row unless the view itself has focus.
    return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}

} // namespace pandrel
