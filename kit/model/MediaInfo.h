#pragma once

#include "platform/json/JSONReader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovik {

// Technical details of an image, document, audio or video file, as the service extracted them.
// Every field is optional; an empty object gives a record with none of them.
struct MediaInfo {
    std::optional<std::string> kind;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::string> cameraMake;
    std::optional<std::string> cameraModel;
    std::optional<std::string> lens;
    std::optional<std::int64_t> iso;
    std::optional<double> exposureTime;
    std::optional<double> fNumber;
    std::optional<double> focalLength;
    std::optional<std::string> takenAt; // the service's text, not read as a date
    std::optional<std::string> colorProfile;
    std::optional<std::int64_t> pages;
    std::optional<double> pageWidthMm;
    std::optional<double> pageHeightMm;
    std::optional<std::string> pageFormat;
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> producer;
    std::optional<std::string> pdfVersion;
    std::optional<double> duration;
    std::optional<std::string> videoCodec;
    std::optional<std::string> audioCodec;
    std::optional<double> frameRate;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> sampleRate;
    std::optional<std::int64_t> channels;
    std::optional<std::string> colorMode;
    std::optional<std::int64_t> bitDepth;
    std::optional<std::int64_t> layers;
    std::optional<std::int64_t> artboards;

    static MediaInfo decode(const platform::JSONReader& r);
};

} // namespace tovik
