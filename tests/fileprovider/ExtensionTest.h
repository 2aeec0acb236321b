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
    void set(T value) {
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(value));
        changed_.notify_all();
    }
    // The first answer; fails the test when none came within ten seconds.
    T wait() {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !values_.empty(); }))
            throw std::runtime_error("the completion handler was not called");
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
    std::string id = "new";
    std::string parent = platform::FileProviderRootContainerItemIdentifier;
    std::string name = "a.txt";
    std::optional<platform::UTType> type = platform::UTType::data();

    platform::FileProviderItemIdentifier itemIdentifier() const override { return id; }
    platform::FileProviderItemIdentifier parentItemIdentifier() const override { return parent; }
    std::string filename() const override { return name; }
    std::optional<platform::FileProviderContentType> contentType() const override { return type; }
};

// The error code an answer carried; nullopt for none or one that is no file-provider error.
inline std::optional<std::int64_t> codeOf(const std::exception_ptr& error) {
    auto e = platform::FileProviderError::from(error);
    return e ? std::optional(e->code()) : std::nullopt;
}

inline std::string itemJSON(const std::string& id, const std::string& kind = "file",
                            const std::string& name = "a.txt") {
    return R"({"kind":")" + kind + R"(","id":")" + id + R"(","name":")" + name +
           R"(","size":3,"content_version":"1","metadata_version":"1"})";
}

// The extension of the domain "vault", signed in with "tok" against a recording server.
class ExtensionTest : public FreshHome {
protected:
    RecordingServer server;
    FileProviderExtension extension{{"vault", "Pandrel"}};

    void SetUp() override {
        FreshHome::SetUp();
        tovik::AppConfig::setServer(server.url());
        tovik::SessionStore::save({"tok", "me@example.com", "free", platform::Date::distantFuture()});
    }

    static std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
        auto path = TestHome::root() / "data" / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // "METHOD target" of every request, in order.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            out.push_back(r.method + " " + r.target);
        return out;
    }
};

} // namespace pandrel::test
