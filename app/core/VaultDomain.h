#pragma once

#include "kit/model/SyncSelection.h"
#include "platform/fileprovider/FileProviderDomain.h"
#include "platform/url/URL.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace pandrel {

// The file-provider domain "vault" that the extension serves, as the menu-bar program steers it
// through the domain manager (platform::FileProviderManager and the registry the program installs).
// Without a manager for the domain an operation does nothing further. Each call goes to the manager
// on the calling thread; isEnabled and userVisibleRootURL wait for its answer, so call those two off
// the main thread.

// A fresh description of the domain: identifier "vault", display name "Pandrel".
platform::FileProviderDomain vaultDomain();

// The user's switch for the domain in the file-provider service: the userEnabled of the first
// domain "vault" listed, true when none is (also when listing fails).
bool isEnabled();
// Where the user finds the vault's root in the file system; nullopt without a manager or on error.
std::optional<platform::URL> userVisibleRootURL();

// Adds the domain; its completion goes to domainAdded with `completion`.
void addVaultDomain(std::function<void()> completion = {});
// Logs "Pandrel: File Provider domain added, error: " and the error (nil on success), then, when
// there is an action, runs it on the main thread, also after a failed add.
void domainAdded(std::exception_ptr error, std::function<void()> action);
// Removes the domain; its failure is ignored.
void removeVaultDomain();

// Asks the extension for its changes (the working set), failures ignored.
void signalWorkingSet();
// Signals the working set, then evicts each folder's local contents ("root": the whole vault),
// without waiting for the evictions.
void signalAndEvict(const tovik::SyncSelection::IDs& folderIDs);

// Asks for the root's location and returns at once; then reveals it in the file manager (on the main
// thread), or, without a location, writes "Vault URL: " and the error to standard output.
void openVaultInFinder();

// An optional error as text: the word nil for none.
std::string describe(const std::exception_ptr& error);

} // namespace pandrel
