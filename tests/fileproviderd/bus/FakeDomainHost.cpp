/*
 * A DomainHost for tests that records, under one mutex, each applied domain list, each item or
 * action request as a text line, and the thread of every call. Each request goes through answer,
 * which completes it according to the current Answer mode with the current error. It may complete
 * at once, twice, never, or later, when completeHeld runs the held completions.
 */
#include "tests/fileproviderd/bus/FakeDomainHost.h"

namespace pandrel::test {

void FakeDomainHost::apply(const std::vector<platform::FileProviderDomain>& domains) {
    std::lock_guard lock(mutex_);
    applied_.push_back(domains);
    threads_.push_back(std::this_thread::get_id());
}

void FakeDomainHost::signalEnumerator(const std::string& domain, const std::string& container,
                                      Completion completion) {
    answer("signalEnumerator " + domain + " " + container, std::move(completion));
}

void FakeDomainHost::evictItem(const std::string& domain, const std::string& item, Completion completion) {
    answer("evictItem " + domain + " " + item, std::move(completion));
}

void FakeDomainHost::userVisiblePath(const std::string& domain, const std::string& item,
                                     PathCompletion completion) {
    // The path is read once, when the request arrives, so a later setPath does not change a held
    // answer.
    auto path = [&] {
        std::lock_guard lock(mutex_);
        return path_;
    }();
    answer("userVisiblePath " + domain + " " + item,
           [completion = std::move(completion), path](std::exception_ptr e) {
               // A failed request carries no path.
               completion(e ? std::nullopt : path, e);
           });
}

void FakeDomainHost::performAction(const std::string& actionIdentifier, const std::vector<std::string>& paths,
                                   Completion completion) {
    std::string call = "performAction " + actionIdentifier;
    for (const auto& p : paths)
        call += " " + p;
    answer(std::move(call), std::move(completion));
}

void FakeDomainHost::answer(std::string call, std::function<void(std::exception_ptr)> complete) {
    std::unique_lock lock(mutex_);
    calls_.push_back(std::move(call));
    threads_.push_back(std::this_thread::get_id());
    // The error is copied under the lock, so a later setError does not change this answer.
    auto error = error_;
    switch (answer_) {
    case Answer::now:
        // The lock is released before completing, so a completion may call back into the host
        // without deadlock.
        lock.unlock();
        complete(error);
        break;
    case Answer::twice:
        lock.unlock();
        // twice calls the same completion again with the same error.
        complete(error);
        complete(error);
        break;
    // drop never calls the completion.
    case Answer::drop:
        break;
    case Answer::hold:
        // hold stores the completion together with its error for completeHeld.
        held_.push_back([complete = std::move(complete), error] { complete(error); });
        break;
    }
}

void FakeDomainHost::setAnswer(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
}

void FakeDomainHost::setError(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

void FakeDomainHost::setPath(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
}

bool FakeDomainHost::completeHeld() {
    std::vector<std::function<void()>> held;
    {
        std::lock_guard lock(mutex_);
        // Swapping under the lock and running outside it lets held completions call back into the
        // host; requests they cause are held for the next call.
        held.swap(held_);
    }
    for (auto& complete : held)
        complete();
    // True when at least one held completion ran.
    return !held.empty();
}

std::vector<std::vector<platform::FileProviderDomain>> FakeDomainHost::applied() const {
    std::lock_guard lock(mutex_);
    return applied_;
}

std::vector<std::string> FakeDomainHost::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::thread::id> FakeDomainHost::threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

} // namespace pandrel::test
