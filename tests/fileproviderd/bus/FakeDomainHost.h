#pragma once

#include "fileproviderd/DomainHost.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace pandrel::test {

// The mounts as the bus service sees them: records every list it is given and every call, and
// answers each call as the test says.
class FakeDomainHost : public platform::fileproviderd::DomainHost {
public:
    enum class Answer {
        now,   // at once, on the calling thread
        twice, // twice at once (the service must send one reply)
        drop,  // never: the completion is destroyed unanswered
        hold,  // kept until completeHeld(), which answers from the test's thread
    };

    void apply(const std::vector<platform::FileProviderDomain>& domains) override;
    void signalEnumerator(const std::string& domain, const std::string& container,
                          Completion completion) override;
    void evictItem(const std::string& domain, const std::string& item, Completion completion) override;
    void userVisiblePath(const std::string& domain, const std::string& item,
                         PathCompletion completion) override;
    void performAction(const std::string& actionIdentifier, const std::vector<std::string>& paths,
                       Completion completion) override;

    void setAnswer(Answer answer);
    // The error of every answer (none by default) and the path userVisiblePath gives.
    void setError(std::exception_ptr error);
    void setPath(std::optional<std::string> path);
    // Answers the held calls; false when none is held.
    bool completeHeld();

    // Every list apply was given, in order.
    std::vector<std::vector<platform::FileProviderDomain>> applied() const;
    // "signalEnumerator vault fileprovider:working-set", "performAction <id> /a /b", … in order.
    std::vector<std::string> calls() const;
    // The thread of every call and apply.
    std::vector<std::thread::id> threads() const;

private:
    void answer(std::string call, std::function<void(std::exception_ptr)> complete);

    mutable std::mutex mutex_;
    Answer answer_ = Answer::now;
    std::exception_ptr error_;
    std::optional<std::string> path_ = "/home/user/Pandrel";
    std::vector<std::vector<platform::FileProviderDomain>> applied_;
    std::vector<std::string> calls_;
    std::vector<std::thread::id> threads_;
    std::vector<std::function<void()>> held_;
};

} // namespace pandrel::test
