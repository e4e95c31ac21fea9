/*
 * Looks up embedded files by request path, unpacks them and names their MIME type, with no state
 * kept between calls. The data of a file found by FindUiFile is still compressed, and InflateGzip
 * unpacks it afresh each time.
 */
#include "shell/ui_files.h"

#include <zlib.h>

#include <array>
#include <utility>

#include "base/unicode_text.h"

namespace tidewell {

const EmbeddedFile* FindUiFile(std::span<const EmbeddedFile> files, std::string_view request_path) {
  if (request_path.empty() || request_path == "/") request_path = "/index.html";
  for (const EmbeddedFile& file : files) {
    // The pointer leads into the caller's table and is valid as long as that is.
    if (file.path == request_path) return &file;
  }
  return nullptr;
}

Result<std::string> InflateGzip(std::span<const unsigned char> gzip_data) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip wrapper, whose trailer check sum zlib verifies.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return Error{"无法初始化解压缩"};
  // zlib's next_in is not const, but inflate only reads from it.
  stream.next_in = const_cast<Bytef*>(gzip_data.data());
  stream.avail_in = static_cast<uInt>(gzip_data.size());
  std::string output;
  std::array<char, 16384> buffer;
  int status = Z_OK;
  // Each round offers 16384 bytes of space and keeps what was filled; Z_OK means there is more to
  // do. Empty input ends at once with Z_BUF_ERROR, so it is an error too.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    status = inflate(&stream, Z_NO_FLUSH);
    output.append(buffer.data(), buffer.size() - stream.avail_out);
  }
  // Truncated data ends in Z_BUF_ERROR (no progress possible), damaged data in
  // Z_DATA_ERROR; bytes after the member are refused as well.
  const bool complete = status == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!complete) return Error{"内嵌文件已损坏"};
  return output;
}

std::string_view MimeTypeForPath(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},      {".htm", "text/html"},  {".js", "text/javascript"},
      {".mjs", "text/javascript"}, {".css", "text/css"},   {".json", "application/json"},
      {".svg", "image/svg+xml"},   {".png", "image/png"},  {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},     {".gif", "image/gif"},  {".webp", "image/webp"},
      {".ico", "image/x-icon"},    {".woff", "font/woff"}, {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},        {".txt", "text/plain"},
  };
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // "/a.b/README" has its last dot at 2 and its last slash at 4, so it has no extension.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string extension = ToAsciiLower(path.substr(dot));
    for (const auto& [known, type] : kTypes) {
      if (extension == known) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace tidewell
