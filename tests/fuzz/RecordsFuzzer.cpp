// Any bytes, given to the decoder of every reply type, give a record or a platform::DecodingError:
// any other exception, a crash, a hang or a sanitizer report is a fault. Decoded records also go
// through their computed operations and hashing, which must take whatever text a reply holds.
#include "kit/client/TovikAPI.h"
#include "kit/model/ChangePage.h"
#include "kit/model/CompletedTransfer.h"
#include "kit/model/CreatedUpload.h"
#include "kit/model/DownloadLink.h"
#include "kit/model/FileDetails.h"
#include "kit/model/Folder.h"
#include "kit/model/LoginResult.h"
#include "kit/model/Profile.h"
#include "kit/model/TransferFiles.h"
#include "kit/model/TransferList.h"
#include "kit/model/Usage.h"
#include "kit/model/VaultFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

template <class Reply>
std::optional<Reply> decode(std::string_view bytes) {
    try {
        return tovik::TovikAPI::decoder().decode<Reply>(bytes);
    } catch (const platform::DecodingError&) {
        return std::nullopt;
    }
}

// Keeps the results of hashing and comparing from being optimised away.
volatile std::size_t sink = 0;

template <class Reply>
void exercise(const Reply&) {}

template <class Record>
void exercise(const std::vector<Record>& records) {
    for (const auto& r : records)
        sink = sink + std::hash<Record>()(r) + (r == records.front());
}

void exercise(const tovik::VaultItem& item) {
    sink = sink + std::hash<tovik::VaultItem>()(item) + item.isFolder();
}

void exercise(const tovik::ChangePage& page) {
    exercise(page.items);
    exercise(page.deleted);
}

void exercise(const tovik::TransferList& list) {
    static const auto base = platform::URL::parse("https://pandrel.example/base").value();
    for (const auto& t : list.transfers)
        sink = sink + t.displayTitle().size() + t.isExpired() + t.link(base).has_value();
    exercise(list.transfers);
}

void exercise(const tovik::TransferFiles& files) {
    for (const auto& f : files.files)
        sink = sink + f.id().size();
    exercise(files.files);
}

void exercise(const tovik::Profile& profile) {
    sink = sink + profile.name().has_value() + profile.initials().size();
}

template <class... Replies>
void decodeAll(std::string_view bytes) {
    (
        [&] {
            if (auto reply = decode<Replies>(bytes))
                exercise(*reply);
        }(),
        ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    decodeAll<tovik::ChangePage, std::vector<tovik::Folder>, std::vector<tovik::VaultFile>, tovik::VaultItem,
              tovik::FileDetails, tovik::LoginResult, tovik::Profile, tovik::Usage, tovik::TransferList,
              tovik::TransferFiles, tovik::CreatedUpload, tovik::CompletedTransfer, tovik::DownloadLink>(
        bytes);
    return 0;
}
