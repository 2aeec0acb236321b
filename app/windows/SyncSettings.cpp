/*
 * Builds the Sync tab: a heading and explanation, a rounded box holding the root row above a
 * stacked widget of four pages (spinner, error, folder list, no-folders note), and a closing hint.
 * Each show not caused by the window system redraws the check states from the stored selection and
 * starts a background load of the folder tree. A reply replaces the outline and resets the list
 * model, or stores an error message, and then the page is chosen. Clicks change a fresh copy of
 * the stored selection and hand it to the model, whose sync-generation signal redraws the states.
 */
#include "app/windows/SyncSettings.h"

#include "app/core/AppModel.h"
#include "app/windows/DisplayText.h"
#include "app/windows/FolderList.h"
#include "app/windows/Spinner.h"
#include "app/windows/Style.h"
#include "app/windows/Widgets.h"
#include "kit/client/TovikAPI.h"
#include "kit/model/AppConfig.h"
#include "kit/model/SyncPrefs.h"

#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pandrel {
namespace {

using States = FolderListModel::States;

// What a load gave back: the folders in their order, or the error it threw.
struct Loaded {
    // Null when the load threw; `error` then holds the exception.
    std::shared_ptr<const FolderOutline> outline;
    std::exception_ptr error;
};

// These values are used as indices into content_, so they must follow the order in which the
// constructor adds the pages: spinner 0, error 1, list 2, empty 3.
enum Page { spinnerPage, errorPage, listPage, emptyPage };

// A page of the box: one widget at the top, centred across, with 20 around it.
QWidget* notePage(QWidget* content, const char* name, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 24, 20, 24);
    layout->addWidget(content, 0, Qt::AlignHCenter | Qt::AlignTop);
    // The stretch below the content keeps it at the top of the page instead of centred vertically.
    layout->addStretch(1);
    return page;
}

} // namespace

SyncSettings::SyncSettings(AppModel* model, QWidget* parent)
    : QWidget(parent), model_(model), outline_(std::make_shared<FolderOutline>()) {
    setObjectName(QStringLiteral("syncSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(plainLabel(QStringLiteral("Choose what to keep on this Mac"),
                                 Style::font(15, QFont::DemiBold), this));
    column->addSpacing(4);
    auto* explanation =
        plainLabel(QStringLiteral("Checked folders download and stay up to date. The rest is online "
                                  "only: it still shows in Finder and downloads when you open a file."),
                   Style::font(13), this, true);
    Style::setTextColor(explanation, Style::secondary(palette()));
    column->addWidget(explanation);
    column->addSpacing(16);

    auto* box = new RoundedBox(10, this);
    box->setObjectName(QStringLiteral("folderBox"));
    auto* boxColumn = new QVBoxLayout(box);
    // One pixel left, right and below keeps the children off the box's one-pixel border; the root
    // row sits at the top edge.
    boxColumn->setContentsMargins(1, 0, 1, 1);
    boxColumn->setSpacing(0);
    rootRow_ = new RootRow(box);
    connect(rootRow_, &RootRow::keepClicked, this,
            [this] { toggleKept(std::string(tovik::SyncPrefs::rootID), rootRow_->state()); });
    boxColumn->addWidget(rootRow_);
    boxColumn->addWidget(new Divider(box));

    content_ = new QStackedWidget(box);
    content_->setObjectName(QStringLiteral("folderContent"));
    // A fixed height keeps the box from resizing as the pages switch.
    content_->setFixedHeight(300);
    auto* spinner = new Spinner(content_);
    spinner->setObjectName(QStringLiteral("folderSpinner"));
    content_->addWidget(notePage(spinner, "spinnerPage", content_));

    errorText_ = plainLabel({}, Style::font(13), content_, true);
    errorText_->setObjectName(QStringLiteral("folderError"));
    Style::setTextColor(errorText_, Style::red());
    auto* errorScroll = new QScrollArea(content_);
    errorScroll->setFrameShape(QFrame::NoFrame);
    errorScroll->setWidgetResizable(true);
    errorScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    errorScroll->setWidget(notePage(errorText_, "errorText", errorScroll));
    // Neither the viewport nor the page fills its background, so the box's control background
    // shows through behind the error.
    errorScroll->viewport()->setAutoFillBackground(false);
    errorScroll->widget()->setAutoFillBackground(false);
    errorScroll->setObjectName(QStringLiteral("errorPage"));
    content_->addWidget(errorScroll);

    listModel_ = new FolderListModel(this);
    list_ = new FolderListView(content_);
    list_->setModel(listModel_);
    connect(list_, &FolderListView::disclosureClicked, this,
            [this](int row) { toggleExpanded(listModel_->rows()[static_cast<std::size_t>(row)].id); });
    connect(list_, &FolderListView::keepClicked, this, [this](int row) {
        const std::string id = listModel_->rows()[static_cast<std::size_t>(row)].id;
        toggleKept(id, listModel_->state(id));
    });
    content_->addWidget(list_);

    auto* none = plainLabel(QStringLiteral("Your vault has no folders yet."), Style::font(13), content_);
    none->setObjectName(QStringLiteral("noFolders"));
    Style::setTextColor(none, Style::secondary(palette()));
    content_->addWidget(notePage(none, "noFoldersPage", content_));
    boxColumn->addWidget(content_);
    column->addWidget(box);

    column->addSpacing(12);
    auto* hint = plainLabel(
        QStringLiteral("You can also right-click a folder in Finder and choose Keep on This Mac or "
                       "Make Online Only."),
        Style::font(12), this, true);
    Style::setTextColor(hint, Style::secondary(palette()));
    column->addWidget(hint);
    column->addStretch(1);

    connect(model_, &AppModel::syncGenerationChanged, this, &SyncSettings::redrawStates);
    // Starts the list on the empty outline with no states; with loaded_ false, redrawContent shows
    // the spinner.
    listModel_->reset(outline_, expanded_, std::make_shared<States>());
    redrawStates();
    redrawContent();
}

SyncSettings::~SyncSettings() = default;

void SyncSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows the application causes, such as switching to the tab, reload; a spontaneous show
    // from the window system does not.
    if (!event->spontaneous()) {
        redrawStates(); // changed elsewhere meanwhile, perhaps
        loadFolders();
    }
}

void SyncSettings::loadFolders() {
    const auto& session = model_->session();
    // Without a session nothing is fetched; the tab counts as loaded and shows whatever outline or
    // error it already holds.
    if (!session) {
        loaded_ = true;
        redrawContent();
        return;
    }
    // Numbers each load. If a second load starts before the first replies, loads_ becomes 2 and
    // the first reply, carrying 1, is dropped in the callback.
    const unsigned load = ++loads_;
    background_.run(
        [api = tovik::TovikAPI(tovik::AppConfig::server(), session->token)]() -> Loaded {
            try {
                auto listing = api.folderTree();
                // Sorted here, off the main thread.
                return {std::make_shared<FolderOutline>(listing.folders, std::move(listing.tree)), nullptr};
            } catch (...) {
                // Any exception is carried back and turned into text on the main thread by
                // model_->errorMessage.
                return {nullptr, std::current_exception()};
            }
        },
        [this, load](std::optional<Loaded> reply) {
            if (load != loads_ || !reply)
                return;
            if (reply->outline) {
                // The error is cleared so the error page gives way; the states must be redrawn
                // because they are computed against the new tree.
                outline_ = std::move(reply->outline);
                error_.reset();
                listModel_->reset(outline_, expanded_, std::make_shared<States>());
                redrawStates();
            } else {
                // On failure the previous outline stays; redrawContent checks error_ before the
                // outline, so the error page wins.
                error_ = model_->errorMessage(reply->error);
            }
            loaded_ = true;
            redrawContent();
        });
}

void SyncSettings::redrawStates() {
    const auto selection = tovik::SyncPrefs::selection();
    // The root row's state is derived from the selection against the tree, so it can be mixed when
    // only some folders are kept.
    rootRow_->setState(selection.state(std::string(tovik::SyncPrefs::rootID), outline_->tree()));
    listModel_->setStates(std::make_shared<States>(selection.states(outline_->tree())));
}

void SyncSettings::redrawContent() {
    // The spinner shows until the first load finishes; after that an error outranks the list, and
    // an empty outline shows the note.
    if (!loaded_)
        content_->setCurrentIndex(spinnerPage);
    else if (error_) {
        errorText_->setText(DisplayText::paragraph(*error_));
        content_->setCurrentIndex(errorPage);
    } else if (!outline_->isEmpty())
        content_->setCurrentIndex(listPage);
    else
        content_->setCurrentIndex(emptyPage);
}

void SyncSettings::toggleExpanded(const std::string& id) {
    const auto& rows = listModel_->rows();
    auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.id == id; });
    // erase returns how many ids it removed, so one call both tests and clears the mark. The set
    // changes even when the folder isn't among the visible rows.
    const bool wasExpanded = expanded_.erase(id) > 0;
    if (!wasExpanded)
        expanded_.insert(id);
    // A folder that isn't shown only has its mark changed; there is no row to open or close.
    if (at == rows.end())
        return;
    const int row = static_cast<int>(at - rows.begin());
    if (wasExpanded)
        listModel_->collapse(row);
    else
        listModel_->expand(row, expanded_);
}

void SyncSettings::toggleKept(const std::string& id, tovik::CheckState drawnState) {
    auto selection = tovik::SyncPrefs::selection();
    // A checked folder becomes online only; an unchecked or mixed one is kept. The selection is
    // read again rather than taken from what is drawn.
    if (drawnState == tovik::CheckState::checked)
        selection.uncheck(id, outline_->tree());
    else
        selection.check(id, outline_->tree());
    model_->applySelection(selection, outline_->tree());
}

} // namespace pandrel
