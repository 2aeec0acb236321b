#pragma once

#include "kit/model/SyncSelection.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// The keep selection as both programs store it in the shared suite: "sync.keep" and
// "sync.partial", and "sync.dirty", the folders whose keep state changed since the extension last
// took them. Each operation opens the suite afresh and reads or writes whole values.
struct SyncPrefs {
    static constexpr std::string_view rootID = "root";

    // Missing keys, or values that are not arrays of strings, read as empty sets.
    static SyncSelection selection();
    // Stores the selection and records every folder that entered or left either set as dirty.
    // Returns the folders that left either set.
    static SyncSelection::IDs save(const SyncSelection& selection);
    // Whether the stored `kept` holds the id itself; ancestors are not consulted.
    static bool isKept(const std::string& id);
    // Whether the stored `partial` holds the id itself.
    static bool isPartial(const std::string& id);
    // The dirty folders in stored (ascending) order; the key is removed after it is read.
    static std::vector<std::string> takeDirty();
    static void clear();
};

} // namespace tovik
