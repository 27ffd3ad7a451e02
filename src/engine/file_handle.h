#pragma once
// A file descriptor with one owner: closed when the owner lets it go, takes another or ends, so
// a file left open between passes cannot outlive what it was opened for.

#include <utility>

namespace mfd {

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { reset(); }
    FileHandle(FileHandle &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileHandle &operator=(FileHandle &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset();
    // Hands the descriptor to another owner (fdopendir's stream, say).
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

} // namespace mfd
