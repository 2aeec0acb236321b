/*
 * Tests decoding of file details and their optional media_info. Each of the 31 media members must
 * be read from its own key. An absent or null media_info gives no MediaInfo, while {} gives an
 * empty one. Any malformed member fails the whole reply with its path. The mediaFields table pairs
 * each key with a JSON value and a member pointer, and presentKeys uses it to list the members
 * that decoded.
 */
#include "kit/model/FileDetails.h"

#include "tests/kit/model/DecodingCases.h"

#include <variant>

namespace tovik {
namespace {

using namespace pandrel::test;

// Every media field with its key and a value of its type.
struct MediaField {
    const char* key;
    const char* value;
    // A variant of pointers to members of three optional types lets one table cover string,
    // integer and floating members; std::visit resolves whichever alternative is held.
    std::variant<std::optional<std::string> MediaInfo::*, std::optional<std::int64_t> MediaInfo::*,
                 std::optional<double> MediaInfo::*>
        field;
};

const std::vector<MediaField> mediaFields = {
    {"kind", R"("image")", &MediaInfo::kind},
    {"width", "4000", &MediaInfo::width},
    {"height", "3000", &MediaInfo::height},
    {"camera_make", R"("Canon")", &MediaInfo::cameraMake},
    {"camera_model", R"("R5")", &MediaInfo::cameraModel},
    {"lens", R"("50mm")", &MediaInfo::lens},
    {"iso", "100", &MediaInfo::iso},
    {"exposure_time", "0.004", &MediaInfo::exposureTime},
    {"f_number", "2", &MediaInfo::fNumber},
    {"focal_length", "50.5", &MediaInfo::focalLength},
    {"taken_at", R"("2024:05:01 12:30:45")", &MediaInfo::takenAt},
    {"color_profile", R"("sRGB")", &MediaInfo::colorProfile},
    {"pages", "3", &MediaInfo::pages},
    {"page_width_mm", "210", &MediaInfo::pageWidthMm},
    {"page_height_mm", "297.0", &MediaInfo::pageHeightMm},
    {"page_format", R"("A4")", &MediaInfo::pageFormat},
    {"title", R"("Report")", &MediaInfo::title},
    {"author", R"("Ann")", &MediaInfo::author},
    {"producer", R"("TeX")", &MediaInfo::producer},
    {"pdf_version", R"("1.7")", &MediaInfo::pdfVersion},
    {"duration", "61.5", &MediaInfo::duration},
    {"video_codec", R"("h264")", &MediaInfo::videoCodec},
    {"audio_codec", R"("aac")", &MediaInfo::audioCodec},
    {"frame_rate", "29.97", &MediaInfo::frameRate},
    {"bitrate", "128000", &MediaInfo::bitrate},
    {"sample_rate", "48000", &MediaInfo::sampleRate},
    {"channels", "2", &MediaInfo::channels},
    {"color_mode", R"("RGB")", &MediaInfo::colorMode},
    {"bit_depth", "8", &MediaInfo::bitDepth},
    {"layers", "4", &MediaInfo::layers},
    {"artboards", "1", &MediaInfo::artboards},
};

// The keys of the media fields that are present.
std::vector<std::string> presentKeys(const MediaInfo& info) {
    std::vector<std::string> keys;
    for (const auto& f : mediaFields)
        if (std::visit([&](auto member) { return (info.*member).has_value(); }, f.field))
            keys.push_back(f.key);
    return keys;
}

TEST(FileDetailsTest, EachMediaMemberIsReadFromItsOwnKey) {
    // Pins the table to 31 entries, so an added or dropped row fails here first.
    ASSERT_EQ(mediaFields.size(), 31u);
    for (const auto& f : mediaFields) {
        // For the width row this builds {"media_info":{"width":4000}}. Exactly that key must come
        // back present, so no other member reads the same key.
        auto details =
            decodeReply<FileDetails>(std::string(R"({"media_info":{")") + f.key + "\":" + f.value + "}}");
        ASSERT_TRUE(details.mediaInfo) << f.key;
        EXPECT_EQ(presentKeys(*details.mediaInfo), std::vector<std::string>{f.key});
    }
    auto photo =
        decodeReply<FileDetails>(R"({"media_info":{"f_number":2,"taken_at":"2024:05:01 12:30:45"}})");
    // f_number written as the integer 2 decodes into its floating member, and taken_at is kept as
    // the text sent rather than parsed as a date.
    EXPECT_EQ(photo.mediaInfo->fNumber, 2.0);
    EXPECT_EQ(photo.mediaInfo->takenAt, "2024:05:01 12:30:45");
}

TEST(FileDetailsTest, AbsentNullAndEmptyMediaInfo) {
    // An absent media_info and a null one both decode to no MediaInfo at all.
    EXPECT_FALSE(decodeReply<FileDetails>("{}").mediaInfo);
    EXPECT_FALSE(decodeReply<FileDetails>(R"({"media_info":null})").mediaInfo);
    auto empty = decodeReply<FileDetails>(R"({"media_info":{}})");
    ASSERT_TRUE(empty.mediaInfo);
    EXPECT_TRUE(presentKeys(*empty.mediaInfo).empty());
}

TEST(FileDetailsTest, AWrongMediaMemberFailsTheWholeReply) {
    expectFailures<FileDetails>({
        {R"({"media_info":{"iso":100.5}})", Kind::dataCorrupted, "media_info.iso"},
        {R"({"media_info":{"width":"4000"}})", Kind::typeMismatch, "media_info.width"},
        {R"({"media_info":{"duration":"61s"}})", Kind::typeMismatch, "media_info.duration"},
        {R"({"media_info":{"kind":1}})", Kind::typeMismatch, "media_info.kind"},
        {R"({"media_info":"none"})", Kind::typeMismatch, "media_info"},
    });
}

} // namespace
} // namespace tovik
