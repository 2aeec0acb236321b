/*
 * A fake pasteboard, workspace and main-thread executor all write into one shared State; the
 * RecordingDesktop constructor installs them as the process's own and its destructor removes them.
 * Each fake holds the State by shared pointer, so the State stays valid for any fake still held
 * after the desktop is gone. The executor runs work inline and flags the thread meanwhile, which
 * is how a record gains its "main " prefix.
 */
#include "tests/support/RecordingDesktop.h"

#include "platform/desktop/MainThread.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/Workspace.h"

namespace pandrel::test {

namespace {

// Per thread, so work running in the executor on one thread does not mark calls made on other
// threads.
thread_local bool onMainThread = false;

// Marks the work the executor runs, also when it throws.
struct MainThreadScope {
    MainThreadScope() { onMainThread = true; }
    ~MainThreadScope() { onMainThread = false; }
};

} // namespace

struct RecordingDesktop::State {
    mutable std::mutex mutex;
    std::vector<std::string> calls;
    bool opens = true;

    void record(const std::string& call) {
        std::lock_guard lock(mutex);
        // The prefix comes from the calling thread's flag, so a setString("text") inside executor
        // work is stored as "main set text".
        calls.push_back((onMainThread ? "main " : "") + call);
    }
};

namespace {

class Pasteboard : public platform::Pasteboard {
public:
    explicit Pasteboard(std::shared_ptr<RecordingDesktop::State> state) : state_(std::move(state)) {}
    void clearContents() override { state_->record("clear"); }
    bool setString(const std::string& string) override {
        state_->record("set " + string);
        return true;
    }

private:
    std::shared_ptr<RecordingDesktop::State> state_;
};

class Workspace : public platform::Workspace {
public:
    explicit Workspace(std::shared_ptr<RecordingDesktop::State> state) : state_(std::move(state)) {}
    bool openURL(const platform::URL& url) override {
        state_->record("open " + url.absoluteString());
        // record takes this same non-recursive mutex, so it has to run before the lock here is
        // taken to read opens.
        std::lock_guard lock(state_->mutex);
        return state_->opens;
    }

private:
    std::shared_ptr<RecordingDesktop::State> state_;
};

} // namespace

RecordingDesktop::RecordingDesktop() : state_(std::make_shared<State>()) {
    platform::Pasteboard::install(std::make_shared<Pasteboard>(state_));
    platform::Workspace::install(std::make_shared<Workspace>(state_));
    platform::MainThread::install([](std::function<void()> work) {
        MainThreadScope scope;
        work();
    });
}

// Uninstalls each fake, so later calls no longer record into this desktop's State.
RecordingDesktop::~RecordingDesktop() {
    platform::Pasteboard::install(nullptr);
    platform::Workspace::install(nullptr);
    platform::MainThread::install(nullptr);
}

std::vector<std::string> RecordingDesktop::calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

void RecordingDesktop::setOpens(bool opens) {
    std::lock_guard lock(state_->mutex);
    state_->opens = opens;
}

} // namespace pandrel::test
