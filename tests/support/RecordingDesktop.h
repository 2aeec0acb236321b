#pragma once

#include "platform/url/URL.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pandrel::test {

// The desktop of a hosting program, recorded: while it lives, it is the process's clipboard,
// workspace and main-thread executor. calls() holds "clear", "set <text>" and "open <url>", each
// with "main " in front when it ran inside the main-thread executor. The executor runs the work
// at once on the caller, as a program does when it is already on its main thread.
class RecordingDesktop {
public:
    RecordingDesktop();
    ~RecordingDesktop();
    RecordingDesktop(const RecordingDesktop&) = delete;
    RecordingDesktop& operator=(const RecordingDesktop&) = delete;

    std::vector<std::string> calls() const;
    // What the workspace answers to every open (true unless set).
    void setOpens(bool opens);

    struct State; // shared with the installed fakes

private:
    std::shared_ptr<State> state_;
};

} // namespace pandrel::test
