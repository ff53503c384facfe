// The file a movie is written into: positioned writes, space reserved ahead
// so that a movie can always be finished, and truncation back to a length
// that holds whole frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plat::avi {

class Sink {
public:
    static std::unique_ptr<Sink> Create(const std::string& path);
    ~Sink();
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Writes all of `size` bytes at the position and moves past them; false
    // (and the sink is broken) when any byte could not be written.
    bool Write(const void* data, size_t size);
    bool WriteAt(int64_t offset, const void* data, size_t size);
    bool Seek(int64_t offset);
    int64_t Tell() const { return pos_; }
    int64_t Size() const { return size_; }
    // Makes sure the disk holds room for the file to grow to `end` bytes.
    // False when it cannot (the disk is full); nothing is lost then.
    bool Reserve(int64_t end);
    // Cuts the file to `length` bytes; the position moves there too.
    bool Truncate(int64_t length);
    bool Broken() const { return broken_; }
    // The last failure was for want of room (not a refused write).
    bool DiskFull() const { return diskFull_; }
    // Gives back the room reserved past the end and closes. False when the
    // file could not be closed cleanly.
    bool Close();

private:
    explicit Sink(int fd) : fd_(fd) {}
    bool Fail(bool full);
    int fd_;
    int64_t pos_ = 0;
    int64_t size_ = 0;
    int64_t reserved_ = 0;  // the disk holds room up to here
    int64_t written_ = 0;   // bytes written in all
    bool broken_ = false;
    bool diskFull_ = false;
};

}  // namespace plat::avi
