/*
 * Writes a movie file through one descriptor while tracking its own position, length and reserved
 * room, and applies the faults a test injects. A writer reserves room first, appends with Write
 * and patches earlier fields with WriteAt. After a failed write the sink refuses more until
 * Truncate cuts the file back, which is how a writer can still finish its indexes. Close gives
 * back reserved room that was not used.
 */
#include "platform/avi/sink.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/avi/faults.hpp"

namespace plat::avi {

namespace {
Faults gFaults;
// Room is asked for in steps, so a long movie does not ask once per frame.
constexpr int64_t kReserveStep = 8 << 20;
}  // namespace

Faults& InjectedFaults() { return gFaults; }
void ResetFaults() { gFaults = Faults{}; }

std::unique_ptr<Sink> Sink::Create(const std::string& path) {
    if (gFaults.failOpen) return nullptr;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return std::unique_ptr<Sink>(new Sink(fd));
}

Sink::~Sink() { Close(); }

bool Sink::Fail(bool full) {
    broken_ = true;
    diskFull_ = full;
    return false;
}

bool Sink::Write(const void* data, size_t size) {
    if (broken_) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        size_t chunk = size - done;
        bool full = false, refused = false;
        if (gFaults.diskSpace >= 0) {
            // Room already reserved stays usable under the injected limit. With a limit of 100,
            // nothing reserved and position 90, a 30-byte write stores 10 bytes, then fails as
            // full on the next pass.
            const int64_t room = std::max<int64_t>(0, std::max(gFaults.diskSpace, reserved_) - pos_);
            if (static_cast<int64_t>(chunk) > room) {
                chunk = static_cast<size_t>(room);
                full = true;
            }
        }
        if (gFaults.failWritesAfter >= 0) {
            const int64_t left = std::max<int64_t>(0, gFaults.failWritesAfter - written_);
            if (static_cast<int64_t>(chunk) > left) {
                chunk = static_cast<size_t>(left);
                refused = true;
            }
        }
        // An injected refusal is not reported as a full disk, since RiffWriter::Finish drops
        // frames and retries only when the disk is full.
        if (chunk == 0 && (full || refused)) return Fail(full && !refused);
        const ssize_t n = ::pwrite(fd_, bytes + done, chunk, pos_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(n == 0 || errno == ENOSPC || errno == EDQUOT);
        done += static_cast<size_t>(n);
        pos_ += n;
        written_ += n;
        size_ = std::max(size_, pos_);
    }
    return true;
}

bool Sink::WriteAt(int64_t offset, const void* data, size_t size) {
    const int64_t back = pos_;
    if (!Seek(offset)) return false;
    const bool ok = Write(data, size);
    // The append position comes back even when the write failed.
    pos_ = back;
    return ok;
}

bool Sink::Seek(int64_t offset) {
    if (offset < 0) return false;
    pos_ = offset;
    return true;
}

bool Sink::Reserve(int64_t end) {
    if (broken_) return false;
    if (end <= reserved_ || end <= size_) return true;
    if (gFaults.diskSpace >= 0 && end > gFaults.diskSpace) return false;
    // Asks for up to 8 MiB more than needed, then for exactly end if that is refused. A refusal
    // does not break the sink, so the writer can still close within room reserved earlier.
    int64_t wanted = end + kReserveStep;
    if (gFaults.diskSpace >= 0) wanted = std::min(wanted, gFaults.diskSpace);
    for (;;) {
        // Room past the end, without changing the file's length.
        if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, wanted) == 0) {
            reserved_ = wanted;
            return true;
        }
        if (errno == EINTR) continue;
        // A file system that cannot reserve: writes report a full disk themselves.
        if (errno == EOPNOTSUPP || errno == ENOSYS) {
            reserved_ = end;
            return true;
        }
        if (wanted == end) return false;
        wanted = end;
    }
}

bool Sink::Truncate(int64_t length) {
    if (::ftruncate(fd_, length) != 0) return false;
    // What failed to be written is gone: the file takes writes again.
    broken_ = false;
    size_ = length;
    pos_ = length;
    // Room past the new end no longer counts as reserved, so the next Reserve asks for it again.
    reserved_ = std::min(reserved_, length);
    return true;
}

bool Sink::Close() {
    if (fd_ < 0) return true;
    bool ok = true;
    // Growing and cutting back frees the room reserved past the end.
    if (reserved_ > size_) ok = ::ftruncate(fd_, size_ + 1) == 0 && ::ftruncate(fd_, size_) == 0;
    // The close call stands first in the condition, so the descriptor is released even when the
    // trimming failed.
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    return ok;
}

}  // namespace plat::avi
