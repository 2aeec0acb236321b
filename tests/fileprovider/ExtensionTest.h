/*
 * Test support for driving the file-provider extension synchronously. Awaited stores the answers
 * of a completion handler under a mutex and lets the test block until the first one arrives.
 * ExtensionCalls wraps fetch, delete, create and modify: each starts the extension call, gives its
 * handler a shared Awaited, and waits up to ten seconds for the answer. TemplateItem describes a
 * new or changed item as the system would, with a default for every field. ExtensionTest combines
 * these into a fixture: a fresh home, a recording server set as the app's server, a saved session
 * with token "tok", and the extension of the domain "vault".
 */
#pragma once

#include "fileprovider/FileProviderExtension.h"
#include "kit/model/AppConfig.h"
#include "kit/model/SessionStore.h"
#include "platform/fileprovider/FileProviderError.h"
#include "platform/uttype/UTType.h"
#include "tests/support/RecordingServer.h"
#include "tests/support/TestHome.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pandrel::test {

// The one answer a completion handler gives, from whichever thread calls it.
template <class T>
class Awaited {
public:
    // Keeps every answer, not just the first, so count() can reveal a handler that was called more
    // than once.
    void set(T value) {
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(value));
        changed_.notify_all();
    }
    // The first answer; fails the test when none came within ten seconds.
    T wait() {
        std::unique_lock lock(mutex_);
        // The predicate means an answer set before the wait is not missed and spurious wakeups are
        // ignored; ten seconds with no answer throws, which fails the test.
        if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !values_.empty(); }))
            throw std::runtime_error("the completion handler was not called");
        // A copy of the first answer; any later answers stay stored.
        return values_.front();
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> values_;
};

// An item as the system describes a new or changed one.
struct TemplateItem : platform::FileProviderItemProtocol {
    // The defaults describe a plain data file "a.txt" with id "new" in the root, so a test sets
    // only the fields it checks.
    std::string id = "new";
    std::string parent = platform::FileProviderRootContainerItemIdentifier;
    std::string name = "a.txt";
    std::optional<platform::UTType> type = platform::UTType::data();

    platform::FileProviderItemIdentifier itemIdentifier() const override { return id; }
    platform::FileProviderItemIdentifier parentItemIdentifier() const override { return parent; }
    std::string filename() const override { return name; }
    std::optional<platform::FileProviderContentType> contentType() const override { return type; }
};

// The extension's calls made synchronous: each waits for its completion handler's one answer.
class ExtensionCalls {
public:
    using Item = platform::FileProviderReplicatedExtension::Item;
    using Fields = platform::FileProviderItemFields;
    using ProgressOut = std::shared_ptr<platform::Progress>*;

    // The four values the create or modify handler passes, kept together along with its error.
    struct Changed {
        Item item;
        Fields pending;
        bool fetch;
        std::exception_ptr error;
    };
    struct Fetched {
        std::optional<platform::URL> file;
        Item item;
        std::exception_ptr error;
    };

    explicit ExtensionCalls(platform::FileProviderReplicatedExtension& extension) : extension_(extension) {}

    // Asks for contents with no requested version and default arguments. out, when given, receives
    // the progress before the wait rather than after it.
    Fetched fetch(const std::string& id, ProgressOut out = nullptr) {
        auto answer = std::make_shared<Awaited<Fetched>>();
        auto p = extension_.fetchContentsForItemWithIdentifier(
            id, std::nullopt, {},
            [answer](std::optional<platform::URL> file, Item item, std::exception_ptr e) {
                answer->set({std::move(file), std::move(item), e});
            });
        if (out)
            *out = p;
        return answer->wait();
    }

    std::exception_ptr remove(const std::string& id) {
        auto answer = std::make_shared<Awaited<std::exception_ptr>>();
        extension_.deleteItemWithIdentifier(id, {}, {}, {},
                                            [answer](std::exception_ptr e) { answer->set(e); });
        return answer->wait();
    }

    Changed create(const TemplateItem& t, const std::optional<std::filesystem::path>& contents,
                   platform::FileProviderCreateItemOptions options = {}, ProgressOut out = nullptr,
                   const platform::FileProviderRequest& request = {}) {
        // The template is copied into a shared_ptr, so the extension receives an item it owns
        // independently of the caller's template.
        auto item = std::make_shared<TemplateItem>(t);
        return change(
            [&](auto done) {
                // The by-reference capture holds because change() calls this lambda before
                // returning.
                return extension_.createItemBasedOnTemplate(item, {}, fileURL(contents), options, request,
                                                            done);
            },
            out);
    }

    Changed modify(const TemplateItem& t, Fields changed,
                   const std::optional<std::filesystem::path>& contents, ProgressOut out = nullptr,
                   const platform::FileProviderItemVersion& base = {}) {
        auto item = std::make_shared<TemplateItem>(t);
        return change(
            [&](auto done) {
                // Contents are sent as a file URL only when a path is given; otherwise nullopt is
                // sent, as for a rename.
                return extension_.modifyItem(item, base, changed, fileURL(contents), {}, {}, done);
            },
            out);
    }

protected:
    // Told of the progress of a create or modify while it runs, and of nullptr once it has answered.
    std::function<void(platform::Progress*)> onProgress;

private:
    // A path becomes a file URL; no path gives nullopt.
    static std::optional<platform::URL> fileURL(const std::optional<std::filesystem::path>& file) {
        return file ? std::optional(platform::URL::fileURL(*file)) : std::nullopt;
    }

    // Starts the call with a handler that stores its answer, passes the live progress to
    // onProgress, waits, and then passes nullptr so the observer drops the pointer. out receives
    // the progress only after the answer has come.
    template <class Call>
    Changed change(Call call, ProgressOut out) {
        auto answer = std::make_shared<Awaited<Changed>>();
        auto p = call([answer](Item item, Fields pending, bool fetch, std::exception_ptr e) {
            answer->set({item, pending, fetch, e});
        });
        if (onProgress)
            onProgress(p.get());
        auto result = answer->wait();
        if (onProgress)
            onProgress(nullptr);
        if (out)
            *out = p;
        return result;
    }

    platform::FileProviderReplicatedExtension& extension_;
};

// The error code an answer carried; nullopt for none or one that is no file-provider error.
inline std::optional<std::int64_t> codeOf(const std::exception_ptr& error) {
    // FileProviderError::from yields nothing for a null or foreign exception, so both cases map to
    // nullopt.
    auto e = platform::FileProviderError::from(error);
    return e ? std::optional(e->code()) : std::nullopt;
}

// A reply body for one vault item; itemJSON("X") gives a file "a.txt" of size 3 with both versions
// "1", and the arguments are pasted in as they are.
inline std::string itemJSON(const std::string& id, const std::string& kind = "file",
                            const std::string& name = "a.txt", std::size_t size = 3) {
    return R"({"kind":")" + kind + R"(","id":")" + id + R"(","name":")" + name + R"(","size":)" +
           std::to_string(size) + R"(,"content_version":"1","metadata_version":"1"})";
}

// The extension of the domain "vault", signed in with "tok" against a recording server.
class ExtensionTest : public FreshHome, public ExtensionCalls {
protected:
    // The base is built before the extension member it refers to; it only stores that reference.
    ExtensionTest() : ExtensionCalls(extension) {}

    RecordingServer server;
    FileProviderExtension extension{{"vault", "Pandrel"}};

    void SetUp() override {
        FreshHome::SetUp();
        tovik::AppConfig::setServer(server.url());
        // A session with token "tok" that does not expire during the test.
        tovik::SessionStore::save({"tok", "me@example.com", "free", platform::Date::distantFuture()});
    }

    // Writes the bytes under the home's data directory, replacing any file of that name, and
    // returns the path.
    static std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
        auto path = TestHome::root() / "data" / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // "METHOD target" of every request, in order.
    std::vector<std::string> targets() const {
        // Lets a test compare the whole sequence of requests at once.
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            out.push_back(r.method + " " + r.target);
        return out;
    }
};

} // namespace pandrel::test
