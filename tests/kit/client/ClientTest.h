#pragma once

#include "kit/client/TovikAPI.h"
#include "tests/support/RecordingServer.h"
#include "tests/support/TestHome.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace pandrel::test {

// A client signed in with "tok" against a recording server, and files in the temporary home.
class ClientTest : public FreshHome {
protected:
    RecordingServer server;
    tovik::TovikAPI api{server.url(), "tok"};

    static std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
        auto path = TestHome::root() / "data" / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The 204 of a TUS server that stored `kept` bytes of this PATCH.
    static Reply patchStored(const RecordedRequest& patch, std::size_t kept) {
        long offset = std::stol(patch.header("Upload-Offset").value_or("0"));
        return Reply{204, "", {{"Upload-Offset", std::to_string(offset + long(kept))}}};
    }

    // Answers TUS like a server that stores every byte: creation 201 with a relative Location.
    void serveTus() {
        server.handle([](const RecordedRequest& r) {
            return r.method == "POST" ? Reply{201, "", {{"Location", "files/up1"}}}
                                      : patchStored(r, r.body.size());
        });
    }

    std::vector<RecordedRequest> requests(const std::string& method) const {
        std::vector<RecordedRequest> out;
        for (auto& r : server.requests())
            if (r.method == method)
                out.push_back(r);
        return out;
    }
};

// The APIError a call throws; fails the test when it throws none.
template <class Call>
tovik::APIError apiErrorOf(Call call) {
    try {
        call();
    } catch (const tovik::APIError& e) {
        return e;
    }
    ADD_FAILURE() << "no APIError was thrown";
    return tovik::APIError::transport("(none)");
}

} // namespace pandrel::test
