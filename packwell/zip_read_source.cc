#include "packwell/zip_read_source.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "packwell/zip_run.h"
#include "platform/code_page.h"
#include "platform/file_stream.h"
#include "platform/files.h"

namespace qv::packwell {
namespace {

constexpr size_t kBufferSize = 1 << 20;

// What the function sources here share: the error they report, the C callback through which
// libzip calls them, and the commands every one of them answers alike.
template <typename Source>
class FunctionSource {
 public:
  FunctionSource() { zip_error_init(&error_); }
  ~FunctionSource() { zip_error_fini(&error_); }
  FunctionSource(const FunctionSource&) = delete;
  FunctionSource& operator=(const FunctionSource&) = delete;

  static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* source = static_cast<Source*>(self);
    switch (cmd) {
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error_, data, length);
      case ZIP_SOURCE_FREE:
        delete source;
        return 0;
      default:
        return source->Handle(data, length, cmd);
    }
  }

 protected:
  zip_error_t error_;
};

// The new archive libzip writes in place of an old one, in one buffer of appended bytes:
// libzip writes many small pieces (each entry's header, then its data) and seeks back only to
// complete a header it wrote before.
class ArchiveWrite {
 public:
  ArchiveWrite(std::string_view path, bool forced)
      : file_(path, platform::FileWriter::Target::kReplace) {
    if (!forced) file_.SkipForcing();
  }

  int64_t position() const { return position_; }
  int64_t end() const { return end_; }
  void Seek(int64_t to) { position_ = to; }

  void Write(const char* data, size_t size) {
    if (position_ != pending_at_ + static_cast<int64_t>(pending_.size()) ||
        pending_.size() + size > kBufferSize) {
      Flush();
      pending_at_ = position_;
    }
    if (size >= kBufferSize) {
      file_.WriteAt(position_, data, size);
      pending_at_ = position_ + static_cast<int64_t>(size);
    } else {
      pending_.append(data, size);
    }
    position_ += static_cast<int64_t>(size);
    if (position_ > end_) end_ = position_;
  }

  void Commit() {
    Flush();
    file_.Commit();
  }

 private:
  void Flush() {
    if (pending_.empty()) return;
    file_.WriteAt(pending_at_, pending_.data(), pending_.size());
    pending_at_ += static_cast<int64_t>(pending_.size());
    pending_.clear();
  }

  platform::FileWriter file_;
  std::string pending_;     // bytes not yet written, which belong at pending_at_
  int64_t pending_at_ = 0;
  int64_t position_ = 0;    // where libzip writes next
  int64_t end_ = 0;         // the size of what libzip has written
};

// Reads a file through one buffer. An archive source opens its file at once and keeps it
// open; a pack source opens its file only while libzip reads it (a pack adds thousands of
// files before writing any) and reports the size and time the folder walk found. An archive
// to rewrite is read the same way when it exists, and libzip's new archive is written
// beside it through the platform's file writer: forced to the disk and renamed into place
// only when complete, so a failed, stopped or interrupted write leaves the old archive as it
// was, and every write meets the platform's fault seam.
class BufferedSource : public FunctionSource<BufferedSource> {
 public:
  explicit BufferedSource(std::string_view path)
      : path_(path), buffer_(new char[kBufferSize]), capacity_(kBufferSize) {
    reader_.emplace(path);
  }
  struct Rewrite {
    bool forced;
  };
  BufferedSource(std::string_view path, Rewrite rewrite)
      : path_(path), rewrite_(true), forced_(rewrite.forced) {
    if (!platform::FileExists(path)) return;  // a new archive: libzip starts from nothing
    reader_.emplace(path);
    buffer_.reset(new char[kBufferSize]);
    capacity_ = kBufferSize;
  }
  BufferedSource(std::string_view path, int64_t size, int64_t modified, std::string* unreadable)
      : path_(path), known_(Known{size, modified}), unreadable_(unreadable) {}

 private:
  friend class FunctionSource<BufferedSource>;
  zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        position_ = 0;
        return Open();
      case ZIP_SOURCE_READ:
        return Read(static_cast<char*>(data), length);
      case ZIP_SOURCE_CLOSE:
        if (known_) Release();
        return 0;
      case ZIP_SOURCE_STAT: {
        zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (st == nullptr) return -1;
        if (!known_ && !reader_) {  // how libzip learns that the archive is new
          zip_error_set(&error_, ZIP_ER_READ, ENOENT);
          return -1;
        }
        zip_stat_init(st);
        if (known_) {
          st->mtime = static_cast<time_t>(known_->modified);
          st->valid |= ZIP_STAT_MTIME;
        }
        st->size = static_cast<zip_uint64_t>(known_ ? known_->size : reader_->size());
        st->comp_size = st->size;
        st->comp_method = ZIP_CM_STORE;
        st->encryption_method = ZIP_EM_NONE;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                     ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_SEEK: {
        if (!reader_) {
          zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
          return -1;
        }
        const zip_int64_t to = zip_source_seek_compute_offset(
            static_cast<zip_uint64_t>(position_), static_cast<zip_uint64_t>(reader_->size()),
            data, length, &error_);
        if (to < 0) return -1;
        position_ = to;
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return position_;
      case ZIP_SOURCE_SUPPORTS:
        if (rewrite_) return ZIP_SOURCE_SUPPORTS_WRITABLE;
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_SEEK,
                                              ZIP_SOURCE_TELL, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        return rewrite_ ? HandleWrite(data, length, cmd) : Unsupported();
    }
  }

  zip_int64_t Unsupported() {
    zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
    return -1;
  }

  zip_int64_t HandleWrite(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    const bool writing = cmd == ZIP_SOURCE_WRITE || cmd == ZIP_SOURCE_SEEK_WRITE ||
                         cmd == ZIP_SOURCE_TELL_WRITE || cmd == ZIP_SOURCE_COMMIT_WRITE;
    if (writing && !write_) {  // no write begun, or one that already failed
      zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
      return -1;
    }
    try {
      switch (cmd) {
        case ZIP_SOURCE_BEGIN_WRITE:
          write_.reset();
          write_.emplace(path_, forced_);
          return 0;
        case ZIP_SOURCE_WRITE:
          write_->Write(static_cast<const char*>(data), static_cast<size_t>(length));
          return static_cast<zip_int64_t>(length);
        case ZIP_SOURCE_SEEK_WRITE: {
          const zip_int64_t to = zip_source_seek_compute_offset(
              static_cast<zip_uint64_t>(write_->position()),
              static_cast<zip_uint64_t>(write_->end()), data, length, &error_);
          if (to < 0) return -1;
          write_->Seek(to);
          return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
          return write_->position();
        case ZIP_SOURCE_COMMIT_WRITE:
          // Reading is over; the old archive is closed before the new one takes its name.
          Release();
          write_->Commit();
          write_.reset();
          return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE:
          write_.reset();  // removes the unfinished archive
          return 0;
        case ZIP_SOURCE_REMOVE:
          // Nothing is left in the archive: it goes (or is never made).
          Release();
          if (platform::FileExists(path_) && !platform::RemoveFile(path_)) {
            zip_error_set(&error_, ZIP_ER_REMOVE, EACCES);
            return -1;
          }
          return 0;
        default:
          return Unsupported();
      }
    } catch (const platform::OsError& e) {
      const int code = e.code() != 0 ? e.code() : EIO;
      zip_error_set(&error_, cmd == ZIP_SOURCE_BEGIN_WRITE ? ZIP_ER_TMPOPEN : ZIP_ER_WRITE, code);
      if (cmd != ZIP_SOURCE_WRITE && cmd != ZIP_SOURCE_SEEK_WRITE) write_.reset();
      return -1;
    }
  }

  // Opens the file of a pack source, with a buffer no larger than the file needs.
  zip_int64_t Open() {
    if (reader_) return 0;
    try {
      reader_.emplace(path_);
    } catch (const platform::OsError& e) {
      zip_error_set(&error_, ZIP_ER_OPEN, e.code() != 0 ? e.code() : EIO);
      if (unreadable_ != nullptr && unreadable_->empty()) *unreadable_ = path_;
      return -1;
    }
    const int64_t wanted = reader_->size() > 0 ? reader_->size() : 1;
    capacity_ = wanted < static_cast<int64_t>(kBufferSize) ? static_cast<size_t>(wanted)
                                                            : kBufferSize;
    buffer_.reset(new char[capacity_]);
    start_ = 0;
    filled_ = 0;
    return 0;
  }

  void Release() {
    reader_.reset();
    buffer_.reset();
    start_ = 0;
    filled_ = 0;
  }

  // Serves the read from the buffer, refilling it with one positioned read when the wanted
  // bytes are not in it.
  zip_int64_t Read(char* out, zip_uint64_t length) {
    zip_int64_t copied = 0;
    if (!reader_) {
      zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
      return -1;
    }
    try {
      while (length > 0 && position_ < reader_->size()) {
        if (position_ < start_ || position_ >= start_ + filled_) {
          start_ = position_;
          filled_ = static_cast<int64_t>(reader_->ReadAt(start_, buffer_.get(), capacity_));
          if (filled_ == 0) break;
        }
        const int64_t available = start_ + filled_ - position_;
        const size_t n = static_cast<size_t>(
            length < static_cast<zip_uint64_t>(available) ? static_cast<int64_t>(length)
                                                           : available);
        std::memcpy(out, buffer_.get() + (position_ - start_), n);
        out += n;
        length -= n;
        position_ += static_cast<int64_t>(n);
        copied += static_cast<zip_int64_t>(n);
      }
    } catch (const platform::OsError& e) {
      zip_error_set(&error_, ZIP_ER_READ, e.code() != 0 ? e.code() : EIO);
      return -1;
    }
    return copied;
  }

  struct Known {
    int64_t size;
    int64_t modified;
  };

  std::string path_;
  std::optional<Known> known_;  // set for a pack source
  std::string* unreadable_ = nullptr;
  bool rewrite_ = false;  // an archive that libzip may write
  bool forced_ = true;    // its new form forced to the disk
  std::optional<ArchiveWrite> write_;
  std::optional<platform::FileReader> reader_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  int64_t position_ = 0;
  int64_t start_ = 0;   // file offset of the buffer's first byte
  int64_t filled_ = 0;  // bytes of the buffer that hold file data
};

// Serves a file that a DeflateAhead crew compressed: libzip sees raw deflate data with its
// CRC and both sizes and copies it into the archive as it is. A file that could not be read
// fails at the open, as a plain pack source does.
class DeflatedSource : public FunctionSource<DeflatedSource> {
 public:
  DeflatedSource(DeflateAhead& crew, size_t slot, std::string_view path, int64_t size,
                 int64_t modified, std::string* unreadable)
      : crew_(crew), slot_(slot), path_(path), size_(size), modified_(modified),
        unreadable_(unreadable) {}

 private:
  friend class FunctionSource<DeflatedSource>;
  zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN: {
        const DeflateAhead::Result& result = crew_.Wait(slot_);
        if (result.open_error != 0 || result.read_error != 0) {
          const bool at_open = result.open_error != 0;
          zip_error_set(&error_, at_open ? ZIP_ER_OPEN : ZIP_ER_READ,
                        at_open ? result.open_error : result.read_error);
          if (at_open && unreadable_ != nullptr && unreadable_->empty()) *unreadable_ = path_;
          return -1;
        }
        result_ = &result;
        position_ = 0;
        return 0;
      }
      case ZIP_SOURCE_READ: {
        if (result_ == nullptr || result_->data == nullptr) {
          zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
          return -1;
        }
        const int64_t left = result_->compressed_size - position_;
        const size_t n = static_cast<size_t>(
            length < static_cast<zip_uint64_t>(left) ? static_cast<int64_t>(length) : left);
        std::memcpy(data, result_->data.get() + position_, n);
        position_ += static_cast<int64_t>(n);
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        if (result_ != nullptr) crew_.Release(slot_);
        return 0;
      case ZIP_SOURCE_STAT: {
        zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (st == nullptr) return -1;
        zip_stat_init(st);
        st->mtime = static_cast<time_t>(modified_);
        st->encryption_method = ZIP_EM_NONE;
        st->valid |= ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_SIZE |
                     ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
        const DeflateAhead::Result* result = crew_.started() ? &crew_.Wait(slot_) : nullptr;
        if (result == nullptr || result->open_error != 0 || result->read_error != 0) {
          // As a plain file until its data is there; a failure shows at the open.
          st->size = static_cast<zip_uint64_t>(size_);
          st->comp_size = st->size;
          st->comp_method = ZIP_CM_STORE;
          return sizeof(zip_stat_t);
        }
        st->size = static_cast<zip_uint64_t>(result->size);
        st->comp_size = static_cast<zip_uint64_t>(result->compressed_size);
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = result->crc;
        st->valid |= ZIP_STAT_CRC;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  DeflateAhead& crew_;
  size_t slot_;
  std::string path_;
  int64_t size_;
  int64_t modified_;
  std::string* unreadable_;
  const DeflateAhead::Result* result_ = nullptr;  // set while open
  int64_t position_ = 0;
};

// Serves a file larger than the crew deflates whole, piece by piece as the crew finishes them,
// as one stream of raw deflate data. Its CRC and compressed size are known, and reported, once
// libzip has read it all.
class PiecedSource : public FunctionSource<PiecedSource> {
 public:
  PiecedSource(DeflateAhead& crew, size_t first, std::string_view path, int64_t size,
               int64_t modified, std::string* unreadable)
      : crew_(crew), first_(first), count_(DeflateAhead::PieceCount(size)), path_(path),
        size_(size), modified_(modified), unreadable_(unreadable) {}

 private:
  friend class FunctionSource<PiecedSource>;
  zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        piece_ = 0;
        position_ = 0;
        crc_ = crc32(0, nullptr, 0);
        read_size_ = 0;
        read_compressed_ = 0;
        complete_ = false;
        if (!Take(true)) return -1;
        return 0;
      case ZIP_SOURCE_READ:
        return Read(static_cast<unsigned char*>(data), length);
      case ZIP_SOURCE_CLOSE:
        if (current_ != nullptr) crew_.Release(first_ + piece_);
        current_ = nullptr;
        return 0;
      case ZIP_SOURCE_STAT: {
        zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (st == nullptr) return -1;
        zip_stat_init(st);
        st->mtime = static_cast<time_t>(modified_);
        st->encryption_method = ZIP_EM_NONE;
        st->valid |= ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_SIZE |
                     ZIP_STAT_COMP_METHOD;
        if (!crew_.started()) {
          // As a plain file until the archive is written.
          st->size = static_cast<zip_uint64_t>(size_);
          st->comp_size = st->size;
          st->comp_method = ZIP_CM_STORE;
          st->valid |= ZIP_STAT_COMP_SIZE;
          return sizeof(zip_stat_t);
        }
        st->comp_method = ZIP_CM_DEFLATE;
        st->size = static_cast<zip_uint64_t>(complete_ ? read_size_ : size_);
        if (complete_) {
          st->comp_size = static_cast<zip_uint64_t>(read_compressed_);
          st->crc = static_cast<zip_uint32_t>(crc_);
          st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
        }
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  // Waits for the current piece; false (with the error set) when its file failed.
  bool Take(bool at_open) {
    const DeflateAhead::Result& result = crew_.Wait(first_ + piece_);
    if (result.open_error != 0 || result.read_error != 0) {
      const bool unopened = result.open_error != 0;
      zip_error_set(&error_, at_open && unopened ? ZIP_ER_OPEN : ZIP_ER_READ,
                    unopened ? result.open_error : result.read_error);
      if (at_open && unopened && unreadable_ != nullptr && unreadable_->empty()) {
        *unreadable_ = path_;
      }
      crew_.Release(first_ + piece_);
      current_ = nullptr;
      return false;
    }
    current_ = &result;
    position_ = 0;
    return true;
  }

  zip_int64_t Read(unsigned char* out, zip_uint64_t length) {
    zip_int64_t copied = 0;
    while (length > 0 && current_ != nullptr) {
      const int64_t left = current_->compressed_size - position_;
      if (left == 0) {
        // The piece is used up: count it and go on to the next.
        crc_ = crc32_combine(crc_, current_->crc, static_cast<z_off_t>(current_->size));
        read_size_ += current_->size;
        read_compressed_ += current_->compressed_size;
        crew_.Release(first_ + piece_);
        current_ = nullptr;
        if (++piece_ == count_) {
          complete_ = true;
          break;
        }
        if (!Take(false)) return -1;
        continue;
      }
      if (current_->data == nullptr) {
        zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
        return -1;
      }
      const size_t n = static_cast<size_t>(
          length < static_cast<zip_uint64_t>(left) ? static_cast<int64_t>(length) : left);
      std::memcpy(out, current_->data.get() + position_, n);
      out += n;
      length -= n;
      position_ += static_cast<int64_t>(n);
      copied += static_cast<zip_int64_t>(n);
    }
    return copied;
  }

  DeflateAhead& crew_;
  size_t first_;
  size_t count_;
  std::string path_;
  int64_t size_;
  int64_t modified_;
  std::string* unreadable_;
  size_t piece_ = 0;
  const DeflateAhead::Result* current_ = nullptr;  // the piece being read
  int64_t position_ = 0;                           // in the current piece
  uLong crc_ = 0;
  int64_t read_size_ = 0;
  int64_t read_compressed_ = 0;
  bool complete_ = false;
};

}  // namespace

namespace {

template <typename Source>
zip_source_t* MakeSource(std::unique_ptr<Source> source, std::string_view path) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* zs = zip_source_function_create(&Source::Callback, source.get(), &error);
  if (zs == nullptr) {
    ZipError failure(std::string("cannot read '") + platform::AnsiToUtf8Lossy(path) +
                     "': " + zip_error_strerror(&error));
    zip_error_fini(&error);
    throw failure;
  }
  zip_error_fini(&error);
  source.release();  // freed by the source's FREE command
  return zs;
}

}  // namespace

zip_source_t* OpenBufferedSource(std::string_view path) {
  return MakeSource(std::make_unique<BufferedSource>(path), path);
}

zip_source_t* ArchiveSource(std::string_view path, bool forced) {
  return MakeSource(std::make_unique<BufferedSource>(path, BufferedSource::Rewrite{forced}),
                    path);
}

zip_source_t* PackFileSource(std::string_view path, int64_t size, int64_t modified,
                             std::string* unreadable) {
  return MakeSource(std::make_unique<BufferedSource>(path, size, modified, unreadable), path);
}

zip_source_t* DeflatedFileSource(DeflateAhead& crew, size_t slot, std::string_view path,
                                 int64_t size, int64_t modified, std::string* unreadable) {
  return MakeSource(
      std::make_unique<DeflatedSource>(crew, slot, path, size, modified, unreadable), path);
}

zip_source_t* PiecedFileSource(DeflateAhead& crew, size_t first, std::string_view path,
                               int64_t size, int64_t modified, std::string* unreadable) {
  return MakeSource(
      std::make_unique<PiecedSource>(crew, first, path, size, modified, unreadable), path);
}

}  // namespace qv::packwell
