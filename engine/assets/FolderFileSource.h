#pragma once
// Files under a folder on disk: the desktop's Resources/ and the tests' data.
#include <string>

#include "assets/FileSource.h"

namespace ke {

class FolderFileSource : public FileSource {
public:
    // The folder; "" is the process's current directory. A trailing '/' is
    // added when missing.
    explicit FolderFileSource(const std::string& folder);

    // A plain path on disk (the writable folder's own files are read this
    // way, not through a source): a regular file, read whole up to maxBytes.
    // FIFOs and devices are refused, so a read always ends.
    static bool isRegularFile(const std::string& path);
    static ReadStatus readPath(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes);

protected:
    // A name whose real place is outside the folder (a symbolic link out of
    // it, or through a linked sub-folder) is no file of the folder: not
    // found, and refused with one line when read.
    bool isFileAt(const std::string& name) const override;
    ReadStatus readAt(const std::string& name, std::vector<uint8_t>& out, size_t maxBytes) const override;

private:
    static std::string realPathOf(const std::string& path);
    bool leadsOutside(const std::string& name) const;

    mutable std::string _realRoot;  // the folder's real path and '/', once it exists
};

}  // namespace ke
