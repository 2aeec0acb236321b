#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A uniform type: the kind of a file's contents, over the shared-mime-info database.
//
// Here a type is named by its content type, which on Linux is a MIME type ("application/pdf",
// "inode/directory"). Conformance follows the database's subclass rules: every type that is not an
// inode type conforms to `data`, every text type to "text/plain". The package and alias-file types
// name kinds of files Linux does not have; no other type conforms to them, and they conform to
// nothing but themselves.
class UTType {
public:
    static UTType data();         // application/octet-stream
    static UTType folder();       // inode/directory
    static UTType symbolicLink(); // inode/symlink
    static UTType package();
    static UTType aliasFile();

    // The known type of a MIME type (aliases resolved) that conforms to `conformingTo`;
    // nullopt when the database does not know the MIME type or it does not conform.
    static std::optional<UTType> fromMIMEType(std::string_view mimeType, const UTType& conformingTo = data());
    // The type the database gives a file name with this extension (no dot), conforming to
    // `conformingTo`; nullopt when none does.
    static std::optional<UTType> fromFilenameExtension(std::string_view extension,
                                                       const UTType& conformingTo = data());

    const std::string& identifier() const { return identifier_; }
    // The MIME type files of this type are sent with; nullopt for the package and alias-file types.
    std::optional<std::string> preferredMIMEType() const;
    // True when this type is `other` or one of its subtypes.
    bool conforms(const UTType& other) const;

    friend bool operator==(const UTType&, const UTType&) = default;

private:
    explicit UTType(std::string identifier) : identifier_(std::move(identifier)) {}
    bool isDatabaseType() const;

    std::string identifier_;
};

} // namespace platform
