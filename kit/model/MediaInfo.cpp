/*
 * Reads the media details from a JSON reader with every key optional, so a missing key, or a file
 * of another kind, leaves that field empty.
 */
#include "kit/model/MediaInfo.h"

namespace tovik {

MediaInfo MediaInfo::decode(const platform::JSONReader& r) {
    // The three lambdas fix the type read for each key; the braced list below sets members by
    // position, so it must follow MediaInfo's member order.
    auto text = [&](std::string_view key) { return r.optional<std::string>(key); };
    auto integer = [&](std::string_view key) { return r.optional<std::int64_t>(key); };
    auto number = [&](std::string_view key) { return r.optional<double>(key); };
    // Each snake_case key fills the camelCase member in the same position, and taken_at is read as
    // plain text.
    return MediaInfo{
        text("kind"),           integer("width"),        integer("height"),
        text("camera_make"),    text("camera_model"),    text("lens"),
        integer("iso"),         number("exposure_time"), number("f_number"),
        number("focal_length"), text("taken_at"),        text("color_profile"),
        integer("pages"),       number("page_width_mm"), number("page_height_mm"),
        text("page_format"),    text("title"),           text("author"),
        text("producer"),       text("pdf_version"),     number("duration"),
        text("video_codec"),    text("audio_codec"),     number("frame_rate"),
        integer("bitrate"),     integer("sample_rate"),  integer("channels"),
        text("color_mode"),     integer("bit_depth"),    integer("layers"),
        integer("artboards"),
    };
}

} // namespace tovik
