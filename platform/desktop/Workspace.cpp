/*
 * Keeps the process-wide workspace in an Installed slot; shared() returns it, or a new NoWorkspace
 * that refuses every address when none is installed.
 */
#include "platform/desktop/Workspace.h"

#include "platform/desktop/Installed.h"

namespace platform {
namespace {

class NoWorkspace : public Workspace {
public:
    bool openURL(const URL&) override { return false; }
};

Installed<Workspace> installed;

} // namespace

std::shared_ptr<Workspace> Workspace::shared() {
    return installed.getOr<NoWorkspace>();
}

void Workspace::install(std::shared_ptr<Workspace> workspace) {
    installed.set(std::move(workspace));
}

} // namespace platform
