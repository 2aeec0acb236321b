#pragma once

#include "app/windows/FolderOutline.h"
#include "app/windows/FolderRow.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pandrel {

// The folder tree's visible rows as a list: the folders of the outline, each expanded folder's
// rows after it. Only the rows on screen are ever drawn or asked for.
class FolderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, DepthRole, StateRole, HasChildrenRole, ExpandedRole };
    using States = std::unordered_map<std::string_view, tovik::CheckState>;

    explicit FolderListModel(QObject* parent = nullptr);

    // A new outline (and the states of its folders): every row anew.
    void reset(std::shared_ptr<const FolderOutline> outline, const FolderOutline::Expanded& expanded,
               std::shared_ptr<const States> states);
    // New states for the same outline: the rows are drawn again.
    void setStates(std::shared_ptr<const States> states);
    // Shows or hides the rows below the folder of `row`, after `expanded` has changed for it.
    void expand(int row, const FolderOutline::Expanded& expanded);
    void collapse(int row);

    const std::vector<FolderOutline::VisibleRow>& rows() const { return rows_; }
    // How the row is drawn.
    FolderRow look(int row) const;
    tovik::CheckState state(const std::string& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<const FolderOutline> outline_;
    std::shared_ptr<const States> states_;
    const FolderOutline::Expanded* expanded_ = nullptr;
    std::vector<FolderOutline::VisibleRow> rows_;
};

// The list of folder rows. A click on a row's arrow or its keep button (check box, symbol, name)
// is reported; so are the keys: space for the keep button, right and left for the arrow.
class FolderListView : public QListView {
    Q_OBJECT
public:
    explicit FolderListView(QWidget* parent = nullptr);

signals:
    void disclosureClicked(int row);
    void keepClicked(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Target { none, disclosure, keep };
    Target targetAt(const QPoint& at, int& row) const;

    Target pressed_ = Target::none;
    int pressedRow_ = -1;
};

// The row "Sync everything" above the list, drawn as the list draws its rows.
class RootRow : public QWidget {
    Q_OBJECT
public:
    explicit RootRow(QWidget* parent = nullptr);

    void setState(tovik::CheckState state);
    tovik::CheckState state() const { return look_.state; }
    // Where its keep button takes clicks.
    QRect keepRect() const { return look_.keepRect(rect()); }

signals:
    void keepClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    FolderRow look_;
};

} // namespace pandrel
