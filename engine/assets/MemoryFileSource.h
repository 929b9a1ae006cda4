#pragma once
// Files held in memory under their names: a whole asset tree without a disk,
// for tests that must show every read goes through the file source.
#include <map>
#include <string>
#include <vector>

#include "assets/FileSource.h"

namespace ke {

class MemoryFileSource : public FileSource {
public:
    // `root` labels the names FileUtils resolves here ("memory:/" by default).
    explicit MemoryFileSource(std::string root = "memory:/");

    // Adds or replaces a file. false for a name the source would refuse.
    bool addFile(const std::string& name, std::vector<uint8_t> bytes);
    size_t getFileCount() const { return _files.size(); }

protected:
    bool isFileAt(const std::string& name) const override;
    ReadStatus readAt(const std::string& name, std::vector<uint8_t>& out, size_t maxBytes) const override;

private:
    std::map<std::string, std::vector<uint8_t>> _files;
};

}  // namespace ke
