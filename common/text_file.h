#pragma once
// FILEOBJECT: a file named by a path, opened or created, read and written as
// bytes, text and lines. After almost every operation it keeps the operation's
// error, so callers test ERROR / ERRORCODE / ERRSTRING instead of catching.
// Error codes are errno values (0 = no error); 256 means the disk was full (a
// write that wrote less without a system error). ERRSTRING also names 257.
//
// Bytes pass unconverted: the text reads and writes are the byte ones.
// Line ends read by GETS: CR LF, LF or a lone CR; lines are written with CR LF.
#include <cstdint>
#include <filesystem>
#include <string>

namespace zeva {

// The path-and-name part of a file object.
class FILESPEC {
public:
  explicit FILESPEC(std::filesystem::path path = {}) : path_(std::move(path)) {}
  std::string FULLPATH() const;
  bool FIND() const;  // the file exists
  const std::filesystem::path& Path() const { return path_; }

private:
  std::filesystem::path path_;
};

class FILEOBJECT : public FILESPEC {
public:
  // Open modes: access in the low bits, sharing above (sharing is not enforced).
  static constexpr int FO_READ = 0, FO_WRITE = 1, FO_READWRITE = 2;
  static constexpr int FO_EXCLUSIVE = 0x10, FO_DENYWRITE = 0x20, FO_DENYREAD = 0x30, FO_SHARED = 0x40;
  // Creation attributes: FC_READONLY makes the created file read-only.
  static constexpr int FC_NORMAL = 0, FC_READONLY = 1, FC_HIDDEN = 2, FC_SYSTEM = 4, FC_ARCHIVED = 32;
  static constexpr long long F_ERROR = -1;  // the handle of a failed open or create

  explicit FILEOBJECT(std::filesystem::path path);
  ~FILEOBJECT();  // closes a file that is still open
  FILEOBJECT(const FILEOBJECT&) = delete;
  FILEOBJECT& operator=(const FILEOBJECT&) = delete;

  long long OPEN(int mode = FO_READ);
  long long CREATE(int attribute = FC_NORMAL);  // creates, or empties an existing file
  int CLOSE();
  int COMMIT();

  // Reads up to count bytes into the buffer (count < 0: as many as the buffer
  // is long); the buffer keeps its length, the answer is the number read.
  long long READ(std::string& buffer, long long count = -1);
  // As READ, but without a count nothing is read.
  long long READTEXT(std::string& buffer, long long count = -1);
  std::string READSTR(long long count);
  // The next line without its line end; at most max_length bytes (0: no limit).
  std::string GETS(std::size_t max_length = 0);

  // The first count bytes of the text (count < 0: all of it).
  long long WRITE(const std::string& text, long long count = -1);
  long long WRITETEXT(const std::string& text, long long count = -1);
  // As WRITE, followed by CR LF; the answer counts the line end too.
  long long WRITELINE(const std::string& text, long long count = -1);
  std::uint16_t PUTS(const std::string& text);  // the count, at most 65535

  // Origin 0 the start, 1 the current position, 2 the end of the file.
  long long SEEK(long long offset, int origin = 0);
  long long GOTOP();
  long long GOBOTTOM();
  FILEOBJECT& REWIND();

  long long TELL() const;
  long long POSITION() const { return TELL(); }
  bool Eof() const;  // EOF: the position is at (or past) the end of the file
  long long LINECOUNT();  // from the top; leaves the position at the end

  bool ERROR() const { return error_; }
  int ERRORCODE() const { return code_; }
  std::string ERRSTRING() const;
  bool EXISTS() const { return FIND(); }
  long long FILEHANDLE() const { return handle_; }
  FILESPEC& GetFileSpec() { return *this; }
  int UPDATEERR();  // takes over the last file error of this thread

private:
  int store(int code);
  bool usable();
  long long open_with(int flags, unsigned perm);

  long long handle_ = 0;
  bool open_ = false;  // the handle is still ours (kept in handle_ after CLOSE)
  int code_ = 0;
  bool error_ = false;
};

}  // namespace zeva
