#pragma once
// Where the game's read-only files come from: a folder on disk (the desktop,
// tests), bytes held in memory (tests), or the APK's assets through the NDK's
// asset manager (Android, app/android). FileUtils resolves a name through its
// search paths and asks its one source; no reader opens resources itself.
//
// Names are relative to the source's root and '/'-separated ("images/a.png").
// Names come from data files too (a sheet names its texture), so a name that
// could leave the root is refused here, before any implementation sees it:
// empty, absolute, a "." or ".." part, an empty part ("a//b"), a backslash
// or a NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ke {

class FileSource {
public:
    // The largest whole-file read, in bytes: the biggest asset is well under
    // a megabyte, and a read must not let a bad file size the allocation.
    static constexpr size_t kMaxFileBytes = size_t(32) << 20;

    enum class ReadStatus { Ok, Missing, TooLarge, Failed };

    virtual ~FileSource();

    // The prefix FileUtils puts before the names it resolves, so that a
    // resolved name shows where it came from and can be handed back: the
    // folder (with its trailing '/') for a folder source, a label otherwise.
    const std::string& getRoot() const { return _root; }

    // A regular file (not a folder) is there under a safe name.
    bool isFile(const std::string& name) const;
    // The whole file into `out` (emptied on failure). A missing file is
    // answered quietly (the caller names what it was looking for); a refused
    // name, a file over kMaxFileBytes and an I/O error each log one line.
    // A source logs its own I/O errors (it knows their cause).
    bool read(const std::string& name, std::vector<uint8_t>& out) const;

    static bool isSafeName(const std::string& name);

protected:
    explicit FileSource(std::string root);
    // Only safe names reach these.
    virtual bool isFileAt(const std::string& name) const = 0;
    // Reads at most maxBytes; a longer file is TooLarge and leaves `out` as it may.
    virtual ReadStatus readAt(const std::string& name, std::vector<uint8_t>& out, size_t maxBytes) const = 0;

private:
    std::string _root;
};

}  // namespace ke
