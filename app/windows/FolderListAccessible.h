#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <vector>

namespace pandrel {

class FolderListView;

// What assistive technology is shown of the folder list, whose rows are drawn rather than made of
// widgets: one item a row (the folder's name, its state as the description) holding the row's two
// buttons, the disclosure arrow ("Expand", or "Collapse" while the folder's rows show) and the keep
// button (a check box). Each row's interface stands for the list's row of that number, read afresh
// on every question.
class FolderListAccessible : public QAccessibleWidget {
public:
    explicit FolderListAccessible(FolderListView* view);
    ~FolderListAccessible() override;

    // Gives every folder list this interface; once is enough.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    FolderListView* view() const;

    mutable std::vector<QAccessible::Id> rows_; // by row number, made on first use
};

} // namespace pandrel
