#pragma once

#include "devservice/Log.h"
#include "devservice/Store.h"

namespace pandrel::devservice {

// The demo account a@example.com with a few folders and files, made once, for local runs.
struct Seed {
    static constexpr const char* email = "a@example.com";

    static void plant(Store& store, const Log& log);
};

} // namespace pandrel::devservice
