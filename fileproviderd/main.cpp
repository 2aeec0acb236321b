#include "fileproviderd/CommandLine.h"
#include "fileproviderd/Daemon.h"
#include "platform/defaults/UserDefaults.h"

#include <iostream>

int main(int argc, char** argv) {
    using platform::fileproviderd::CommandLine;
    auto command = CommandLine::parse({argv + 1, argv + argc});
    if (command.kind() == CommandLine::Kind::serve) {
        // The service's own settings (mount points, the plug-in) are in pandrel-fileproviderd.json.
        platform::UserDefaults::setProgram("pandrel-fileproviderd", 1, argv);
        return platform::fileproviderd::runDaemon();
    }
    return command.run(std::cout, std::cerr);
}
