// A file or folder that refuses to be written, as a read-only one refuses a
// user: the owner's write permission taken away and, for a test running as
// root (whom permissions do not stop), the file system's immutable flag set
// as well. Writable again when released or destroyed (an immutable file
// cannot even be removed with its folder).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::string path) : path_(std::move(path)) { ok_ = Set(true); }
    ~ReadOnlyFile() { Release(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Whether the file refuses writes now.
    bool ok() const { return ok_; }
    void Release()
    {
        if (ok_) Set(false);
        ok_ = false;
    }

private:
    bool Set(bool readOnly)
    {
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) return false;
        const mode_t mode = readOnly ? st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : st.st_mode | S_IWUSR;
        if (readOnly && ::chmod(path_.c_str(), mode & 07777) != 0) return false;
        if (::geteuid() == 0) {
            const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return false;
            int flags = 0;
            bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
            flags = readOnly ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            ::close(fd);
            if (!done) return false;
        }
        return readOnly || ::chmod(path_.c_str(), mode & 07777) == 0;
    }

    std::string path_;
    bool ok_ = false;
};
