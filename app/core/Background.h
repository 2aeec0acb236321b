#pragma once

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace pandrel {

// Runs the kit's blocking calls (the service, the file-provider service, files of the desktop) on
// a pool of worker threads and hands each outcome back to the thread this object lives on, the main
// thread, as an event of its own. Work still queued when it is destroyed is dropped; work already
// running is waited for, and its outcome dropped with the object.
class Background : public QObject {
    Q_OBJECT
public:
    explicit Background(QObject* parent = nullptr);
    ~Background() override;

    // Calls `work()` on a worker, then `then(result)` here, where the result is nullopt when the
    // work threw: the callers' background refreshes swallow their failures. Work returning nothing
    // is followed by `then()`, whether or not it threw.
    template <class Work, class Then>
    void run(Work work, Then then);
    // Calls `work()` on a worker and forgets it, and its failure.
    template <class Work>
    void run(Work work) {
        run(std::move(work), [](auto&&...) {});
    }

private:
    void post(std::function<void()> here);

    QThreadPool pool_;
};

template <class Work, class Then>
void Background::run(Work work, Then then) {
    using Result = std::invoke_result_t<Work&>;
    pool_.start([this, work = std::move(work), then = std::move(then)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            try {
                work();
            } catch (...) {
            }
            post(std::move(then));
        } else {
            std::optional<Result> result;
            try {
                result.emplace(work());
            } catch (...) {
            }
            post([then = std::move(then), result = std::move(result)]() mutable { then(std::move(result)); });
        }
    });
}

} // namespace pandrel
