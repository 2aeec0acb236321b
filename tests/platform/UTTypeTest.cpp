/*
 * Tests UTType lookups by filename extension and by MIME type, and the conformance relation
 * between types, including the folder, package, symbolic link and alias types.
 */
#include "platform/uttype/UTType.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(UTTypeTest, TypeOfAnExtension) {
    auto pdf = UTType::fromFilenameExtension("pdf");
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->identifier(), "application/pdf");
    EXPECT_EQ(pdf->preferredMIMEType(), "application/pdf");
    EXPECT_TRUE(pdf->conforms(UTType::data()));
    EXPECT_EQ(UTType::fromFilenameExtension("zzqqx"), std::nullopt);
    EXPECT_EQ(UTType::fromFilenameExtension(""), std::nullopt);
    // A second argument restricts the answer to types conforming to it, so pdf's type is refused
    // when a folder is required.
    EXPECT_EQ(UTType::fromFilenameExtension("pdf", UTType::folder()), std::nullopt);
}

TEST(UTTypeTest, TypeOfAMIMEType) {
    EXPECT_EQ(UTType::fromMIMEType("application/x-pdf"), UTType::fromFilenameExtension("pdf")); // an alias
    EXPECT_EQ(UTType::fromMIMEType("Application/PDF"), UTType::fromFilenameExtension("PDF"));   // any case
    EXPECT_EQ(UTType::fromMIMEType("foo/unknown"), std::nullopt);
    // The view holds 17 bytes: a known type followed by a NUL and more bytes does not match that
    // type.
    EXPECT_EQ(UTType::fromMIMEType(std::string_view("application/pdf\0x", 17)), std::nullopt);
    // Without a second argument, a directory type is not returned, as the comment notes.
    EXPECT_EQ(UTType::fromMIMEType("inode/directory"), std::nullopt); // not data
    EXPECT_EQ(UTType::fromMIMEType("inode/directory", UTType::folder()), UTType::folder());
}

TEST(UTTypeTest, Conformance) {
    auto c = *UTType::fromMIMEType("text/x-csrc");
    auto text = *UTType::fromMIMEType("text/plain");
    struct Case {
        UTType type, to;
        bool conforms;
    };
    // Conformance is one-way: a C source conforms to plain text but not back, and folder, package,
    // alias and symbolic link neither conform to data nor receive it.
    const std::vector<Case> cases = {
        {c, text, true},
        {c, UTType::data(), true},
        {text, c, false},
        {UTType::folder(), UTType::folder(), true},
        {UTType::folder(), UTType::data(), false},
        {UTType::symbolicLink(), UTType::data(), false},
        {UTType::data(), UTType::package(), false},
        {UTType::package(), UTType::data(), false},
        {UTType::aliasFile(), UTType::data(), false},
        {UTType::folder(), UTType::package(), false},
        {UTType::package(), UTType::package(), true},
        {UTType::aliasFile(), UTType::aliasFile(), true},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.type.conforms(k.to), k.conforms) << k.type.identifier() << " to " << k.to.identifier();
    // A package has no preferred MIME type.
    EXPECT_EQ(UTType::package().preferredMIMEType(), std::nullopt);
}

} // namespace
} // namespace platform
