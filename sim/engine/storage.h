#pragma once
// Where the simulated unit keeps the files it receives. The engine only ever hands over
// relative paths it has already sanitised; the directory implementation checks again, and works
// from an open descriptor of its root, so that no path the shell sends and no link someone else
// plants in the folder can lead a write outside it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mfd::sim {

class Storage {
public:
    virtual ~Storage() = default;
    // Creates the file (and its folders) anew, replacing an earlier file of that name. False when
    // it cannot.
    virtual bool create(const std::string &relPath) = 0;
    // Appends to a file made by create(). False when it cannot.
    virtual bool append(const std::string &relPath, const std::uint8_t *data, std::size_t n) = 0;
    // No further appends to this file are expected for now.
    virtual void close(const std::string &relPath) = 0;
};

// Keeps every file in memory: for tests.
class MemoryStorage : public Storage {
public:
    bool create(const std::string &relPath) override;
    bool append(const std::string &relPath, const std::uint8_t *data, std::size_t n) override;
    void close(const std::string &) override {}

    const std::map<std::string, std::vector<std::uint8_t>> &files() const { return files_; }

private:
    std::map<std::string, std::vector<std::uint8_t>> files_;
};

// Files under one root folder on disk. The root is the user's choice, made (0700) when only its
// last name is missing, and refused when it is a symbolic link, another user's folder, or one its
// group or others may write in. Below it, every folder and file is reached with openat from the
// root's descriptor and never through a symbolic link, so a link swapped in at any moment is
// refused, not followed; what is made there is the user's alone (folders 0700, files 0600).
class DirectoryStorage : public Storage {
public:
    explicit DirectoryStorage(std::filesystem::path root);
    ~DirectoryStorage() override;
    DirectoryStorage(const DirectoryStorage &) = delete;
    DirectoryStorage &operator=(const DirectoryStorage &) = delete;

    // Whether the root could be opened and is fit to use; when not, error() names it and says
    // why, and every create fails.
    bool ok() const { return rootFd_ >= 0; }
    const std::string &error() const { return error_; }

    // A file that exists is unlinked and made anew (a hard link planted there keeps its own
    // content); a link, a folder or anything else in its place is left alone and refused.
    bool create(const std::string &relPath) override;
    // Writes at once, so whoever looks at the folder sees each acknowledged block.
    bool append(const std::string &relPath, const std::uint8_t *data, std::size_t n) override;
    void close(const std::string &relPath) override;

    const std::filesystem::path &root() const { return root_; }

private:
    std::filesystem::path root_;
    int rootFd_ = -1;
    std::string error_;
    std::map<std::string, int> open_; // descriptors of the files being written
};

// Replaces the file at path with text whole: written to a fresh temporary beside it (mkstemp)
// and renamed over it, so a reader never sees half of it and no name planted beside it is
// followed. False, with the reason in error, when it cannot.
bool replaceFile(const std::string &path, const std::string &text, std::string *error = nullptr);

} // namespace mfd::sim
