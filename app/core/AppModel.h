#pragma once

#include "app/core/Background.h"
#include "app/core/Observed.h"
#include "kit/client/TovikAPI.h"
#include "kit/model/FolderTree.h"
#include "kit/model/StoredSession.h"
#include "kit/model/SyncSelection.h"
#include "kit/model/Transfer.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace pandrel {

// The one model of the menu-bar program: the sign-in state, the latest transfers, the vault domain's
// state, and the poll loop that keeps the extension current. Every view reads its properties and
// calls its operations, on the main thread; each property's signal fires only when its value really
// changed. Calls to the service and the file-provider service run on worker threads, and their
// results are applied here on the main thread, so a slow service never freezes the program. See
// README.md beside it for how the views use it.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<tovik::StoredSession> session READ session NOTIFY sessionChanged)
    Q_PROPERTY(std::vector<tovik::Transfer> recent READ recent NOTIFY recentChanged)
    Q_PROPERTY(bool vaultEnabled READ vaultEnabled NOTIFY vaultEnabledChanged)
    Q_PROPERTY(qint64 syncGeneration READ syncGeneration NOTIFY syncGenerationChanged)
    Q_PROPERTY(bool inSidebar READ inSidebar NOTIFY inSidebarChanged)

public:
    static constexpr std::chrono::milliseconds defaultPollInterval{20'000};

    // Loads the stored session, logs "Pandrel: session none" or "... loaded", adds the vault domain
    // when signed in (then the sidebar entry, once per sign-in), and starts the poll loop, whose pass
    // comes every `pollInterval` after the previous one ended.
    explicit AppModel(std::chrono::milliseconds pollInterval = defaultPollInterval,
                      QObject* parent = nullptr);
    ~AppModel() override;

    // Absent while signed out.
    const std::optional<tovik::StoredSession>& session() const { return session_.get(); }
    // The latest transfers, newest first, as the service last gave them.
    const std::vector<tovik::Transfer>& recent() const { return recent_.get(); }
    // The user has left the vault enabled in the file-provider service (true until known).
    bool vaultEnabled() const { return vaultEnabled_.get(); }
    // Raised by every applySelection: redraw what shows the keep selection.
    qint64 syncGeneration() const { return syncGeneration_; }
    // The vault's root is among the file manager's favourites (true until known).
    bool inSidebar() const { return inSidebar_.get(); }

    // Adds the vault to the file manager's favourites, unless "sidebar.added" says it was done in
    // this sign-in; sets that flag first, so a failed attempt is not repeated.
    void addToSidebarOnce();
    // Stores and adopts the session of a sign-in, adds the vault domain (then the sidebar entry),
    // reopens the panel after 0.4 s and refreshes the transfers. Returns at once.
    void completeSignIn(const tovik::StoredSession& session);

    // The operations that wait: each future finishes on the main thread once its results are
    // applied; none fails. Continue with future.then(context, ...).
    //
    // The five latest transfers into `recent`; on failure `recent` stays.
    QFuture<void> refreshRecent();
    // `vaultEnabled` from the file-provider service, then `inSidebar` from the favourites.
    QFuture<void> refreshStatus();
    // Puts the vault among the favourites; `inSidebar` tells whether it is there.
    QFuture<void> addToFinderSidebar();
    // Takes the vault out of the favourites, forgets "sidebar.added", signs out on the service, clears
    // the stored session, keep selection and sharing state, and removes the vault domain.
    QFuture<void> signOut();

    // The text to show for an error of the service. An unauthorized one also clears the stored
    // session and signs the model out (nothing else is cleared).
    QString errorMessage(std::exception_ptr error);

    // Stores a new keep selection edited against `tree`, raises `syncGeneration`, signals the
    // extension, and evicts the top-most folders that have just become online only.
    void applySelection(const tovik::SyncSelection& selection, const tovik::FolderTree& tree);

    // The top-most folders ("root" included) that are kept in some part under `before` and online
    // only under `after`, where their parent is not: what applySelection evicts.
    static tovik::SyncSelection::IDs newlyOnlineOnly(const tovik::SyncSelection& before,
                                                     const tovik::SyncSelection& after,
                                                     const tovik::FolderTree& tree);

signals:
    void sessionChanged();
    void recentChanged();
    void vaultEnabledChanged();
    void syncGenerationChanged();
    void inSidebarChanged();

private:
    void setSession(std::optional<tovik::StoredSession> session);
    void setRecent(std::vector<tovik::Transfer> recent);
    void setVaultEnabled(bool enabled);
    void setInSidebar(bool inSidebar);

    // A client of the configured server with the current session's token.
    tovik::TovikAPI client() const;
    // Adds the vault domain; once added (or failed), addToSidebarOnce, if the model still exists.
    void addDomainThenSidebar();
    // Asks for the vault root's location; with one, sets `inSidebar` to what `favourites` answers
    // for it (FinderSidebar::contains or add). Then finishes `done`.
    void updateInSidebar(bool (*favourites)(const platform::URL&), std::shared_ptr<QPromise<void>> done);
    void pollPass();

    Observed<std::optional<tovik::StoredSession>> session_;
    Observed<std::vector<tovik::Transfer>> recent_;
    Observed<bool> vaultEnabled_{true};
    qint64 syncGeneration_ = 0;
    Observed<bool> inSidebar_{true};

    QTimer pollTimer_;
    std::chrono::milliseconds pollInterval_;
    qint64 ticks_ = 0; // poll passes made while signed in, never reset
    // Last, so that it goes first: its work finishes before the rest of the model goes.
    Background background_;
};

} // namespace pandrel
