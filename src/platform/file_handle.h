#pragma once
// An open file of the user's with one owner: closed when the owner lets it go, takes another or
// ends, so a file left open between passes cannot outlive what it was opened for. What it holds
// (a descriptor, a QFile) is the platform implementation's own.

#include <memory>

namespace mfd {

class FileHandle {
public:
    struct Native;

    FileHandle();
    explicit FileHandle(std::unique_ptr<Native> native);
    ~FileHandle();
    FileHandle(FileHandle &&other) noexcept;
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    bool isOpen() const { return native_ != nullptr; }
    void reset();
    Native *native() const { return native_.get(); }

private:
    std::unique_ptr<Native> native_;
};

} // namespace mfd
