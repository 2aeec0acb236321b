/*
 * Keeps the process-wide clipboard in an Installed slot; general() returns the installed one or,
 * when none is set, a fresh NoPasteboard that refuses every text.
 */
#include "platform/desktop/Pasteboard.h"

#include "platform/desktop/Installed.h"

namespace platform {
namespace {

class NoPasteboard : public Pasteboard {
public:
    void clearContents() override {}
    bool setString(const std::string&) override { return false; }
};

Installed<Pasteboard> installed;

} // namespace

std::shared_ptr<Pasteboard> Pasteboard::general() {
    return installed.getOr<NoPasteboard>();
}

void Pasteboard::install(std::shared_ptr<Pasteboard> pasteboard) {
    installed.set(std::move(pasteboard));
}

} // namespace platform
