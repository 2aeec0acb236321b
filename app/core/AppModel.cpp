/*
 * Holds the program's sign-in state and keeps it current. Each setter stores through Observed and
 * emits its change signal only when the value really changed. Blocking calls go through
 * background_, whose completions run back on the thread that made the model and finish a shared
 * QPromise that the returned QFuture waits on. Signing in (at construction or through
 * completeSignIn) adds the vault domain and then, once per sign-in, the sidebar entry; signOut
 * undoes this in a fixed chain. A single-shot timer drives pollPass, which rearms the timer only
 * after its worker is done, so passes never overlap.
 */
#include "app/core/AppModel.h"

#include "app/core/FinderSidebar.h"
#include "app/core/StatusBarButton.h"
#include "app/core/VaultDomain.h"
#include "kit/model/AppConfig.h"
#include "kit/model/FolderSharing.h"
#include "kit/model/SessionStore.h"
#include "kit/model/SyncPrefs.h"
#include "kit/model/TransferList.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

#include <QPointer>
#include <QPromise>
#include <memory>

namespace pandrel {
namespace {

using tovik::CheckState;

// In the program's own defaults, not the shared suite: the sidebar entry was made in this sign-in.
constexpr std::string_view sidebarAddedKey = "sidebar.added";

// A promise of an operation that finishes once its results are applied.
std::shared_ptr<QPromise<void>> started() {
    // The promise is shared so that the completion lambda and the caller's future both keep it
    // alive until finish().
    auto promise = std::make_shared<QPromise<void>>();
    // Started before it is returned, so the future reads as running until finish() is called.
    promise->start();
    return promise;
}

// An already finished future, for operations that have nothing to do while signed out.
QFuture<void> finished() {
    return QtFuture::makeReadyFuture();
}

} // namespace

AppModel::AppModel(std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent), pollTimer_(this), pollInterval_(pollInterval) {
    // Set without emitting sessionChanged, since nothing can be connected yet during construction.
    session_.set(tovik::SessionStore::load());
    platform::Log::line(std::string("Pandrel: session ") + (session() ? "loaded" : "none"));
    if (session())
        addDomainThenSidebar();

    pollTimer_.setObjectName(QStringLiteral("pollTimer"));
    // Single-shot, because pollPass rearms it itself once a pass has ended.
    pollTimer_.setSingleShot(true);
    connect(&pollTimer_, &QTimer::timeout, this, &AppModel::pollPass);
    pollTimer_.start(pollInterval_);
}

AppModel::~AppModel() = default;

void AppModel::setSession(std::optional<tovik::StoredSession> session) {
    if (session_.set(std::move(session)))
        emit sessionChanged();
}

void AppModel::setRecent(std::vector<tovik::Transfer> recent) {
    if (recent_.set(std::move(recent)))
        emit recentChanged();
}

void AppModel::setVaultEnabled(bool enabled) {
    if (vaultEnabled_.set(enabled))
        emit vaultEnabledChanged();
}

void AppModel::setInSidebar(bool inSidebar) {
    if (inSidebar_.set(inSidebar))
        emit inSidebarChanged();
}

tovik::TovikAPI AppModel::client() const {
    return tovik::TovikAPI(tovik::AppConfig::server(),
                           session() ? std::optional<std::string>(session()->token) : std::nullopt);
}

void AppModel::addDomainThenSidebar() {
    // Only a guarded pointer is captured, so the sidebar step is skipped if the model is gone by
    // the time addVaultDomain calls back.
    background_.run([model = QPointer<AppModel>(this)] {
        addVaultDomain([model] {
            if (model)
                model->addToSidebarOnce();
        });
    });
}

void AppModel::addToSidebarOnce() {
    auto defaults = platform::UserDefaults::standard();
    if (defaults->boolForKey(sidebarAddedKey))
        return;
    // The flag is written before the attempt, so a failed add is not retried until signOut removes
    // the key.
    defaults->setBool(true, sidebarAddedKey);
    addToFinderSidebar();
}

void AppModel::completeSignIn(const tovik::StoredSession& session) {
    tovik::SessionStore::save(session);
    // The session is adopted before the refresh because refreshRecent returns at once without one,
    // and client() reads its token from session().
    setSession(session);
    addDomainThenSidebar();
    reopenPanel();
    refreshRecent();
}

QFuture<void> AppModel::refreshRecent() {
    if (!session())
        return finished();
    auto done = started();
    // client() is built here on the model's thread, so the worker never reads session_.
    background_.run([api = client()] { return api.transfers(5, 0).transfers; },
                    [this, done](std::optional<std::vector<tovik::Transfer>> transfers) {
                        // nullopt means the call threw, and recent keeps its old list.
                        if (transfers)
                            setRecent(std::move(*transfers));
                        done->finish();
                    });
    return done->future();
}

QFuture<void> AppModel::refreshStatus() {
    if (!session())
        return finished();
    auto done = started();
    background_.run(isEnabled, [this, done](std::optional<bool> enabled) {
        // A failed check counts as enabled, matching the "true until known" default.
        setVaultEnabled(enabled.value_or(true));
        // done is handed on, so the future finishes only after both the enabled check and the
        // sidebar check.
        updateInSidebar(FinderSidebar::contains, done);
    });
    return done->future();
}

QFuture<void> AppModel::addToFinderSidebar() {
    auto done = started();
    updateInSidebar(FinderSidebar::add, done);
    return done->future();
}

void AppModel::updateInSidebar(bool (*favourites)(const platform::URL&),
                               std::shared_ptr<QPromise<void>> done) {
    background_.run(
        [favourites]() -> std::optional<bool> {
            auto url = userVisibleRootURL();
            return url ? std::optional<bool>(favourites(*url)) : std::nullopt;
        },
        [this, done](std::optional<std::optional<bool>> answer) {
            // answer is nullopt if the worker threw, and the inner optional is empty without a
            // root URL; in both cases inSidebar stays as it was, while a real false is stored.
            if (answer && *answer)
                setInSidebar(**answer);
            done->finish();
        });
}

QFuture<void> AppModel::signOut() {
    auto done = started();
    background_.run(
        [] {
            // The favourite is removed on a worker before removeVaultDomain is queued further down
            // the chain.
            if (auto url = userVisibleRootURL())
                FinderSidebar::remove(*url);
        },
        [this, done] {
            platform::UserDefaults::standard()->removeObjectForKey(sidebarAddedKey);
            // The client is built while the session is still set, so logout carries the token; the
            // session is cleared only after logout returns or throws.
            background_.run([api = client()] { api.logout(); },
                            [this, done] {
                                tovik::SessionStore::clear();
                                tovik::SyncPrefs::clear();
                                tovik::FolderSharing::clear();
                                setSession(std::nullopt);
                                setRecent({});
                                // Queued and not waited for: done finishes while the domain
                                // removal may still be running.
                                background_.run(removeVaultDomain);
                                done->finish();
                            });
        });
    return done->future();
}

QString AppModel::errorMessage(std::exception_ptr error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const tovik::APIError& e) {
        if (e.kind() == tovik::APIError::Case::unauthorized) {
            tovik::SessionStore::clear();
            setSession(std::nullopt);
        }
        return QString::fromStdString(e.what());
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        // Anything not derived from std::exception is turned into text through describe.
        return QString::fromStdString(describe(error));
    }
}

void AppModel::applySelection(const tovik::SyncSelection& selection, const tovik::FolderTree& tree) {
    // Read before save, so the eviction compares the old selection against the new one.
    auto before = tovik::SyncPrefs::selection();
    tovik::SyncPrefs::save(selection);
    ++syncGeneration_;
    emit syncGenerationChanged();
    // The set is computed on the model's thread; only signalAndEvict runs on a worker.
    background_.run([evict = newlyOnlineOnly(before, selection, tree)] { signalAndEvict(evict); });
}

tovik::SyncSelection::IDs AppModel::newlyOnlineOnly(const tovik::SyncSelection& before,
                                                    const tovik::SyncSelection& after,
                                                    const tovik::FolderTree& tree) {
    // The states of every folder in one pass over the tree for each selection, by position in the
    // tree's rows, rather than a walk of the tree for each state asked. The candidates are "root"
    // (row 0, without a parent) and every folder of the tree: all the rows.
    const auto& rows = tree.breadthFirst();
    const auto was = before.rowStates(tree), is = after.rowStates(tree);
    tovik::SyncSelection::IDs out;
    // Only the top-most folder of each newly unchecked subtree is kept. Example: with root (row
    // 0), A (row 1, parent 0) and B (row 2, parent 1) all checked before, and A and B unchecked
    // after, A qualifies because root is not unchecked, while B is skipped because its parent A is
    // unchecked. This relies on rowStates being indexed like breadthFirst's rows.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (was[i] != CheckState::unchecked && is[i] == CheckState::unchecked &&
            (i == 0 || is[rows[i].parent] != CheckState::unchecked))
            out.insert(rows[i].id);
    return out;
}

void AppModel::pollPass() {
    if (!session()) {
        // While signed out the timer is only rearmed, and ticks_ does not advance.
        pollTimer_.start(pollInterval_);
        return;
    }
    ++ticks_;
    std::optional<tovik::TovikAPI> api;
    // Folders are refetched on signed-in passes 1, 4, 7 and so on, which is every third pass
    // starting with the first; signalWorkingSet runs on every pass.
    if (ticks_ % 3 == 1)
        api = client();
    // The timer is rearmed only in the completion, so the next pass starts pollInterval after this
    // one ended, even when the fetch threw.
    background_.run(
        [api] {
            if (api) {
                try {
                    tovik::FolderSharing::update(api->allFolders(), true, true);
                } catch (...) {
                    // Kept as it was; the next fetch tries again.
                }
            }
            signalWorkingSet();
        },
        [this] { pollTimer_.start(pollInterval_); });
}

} // namespace pandrel
