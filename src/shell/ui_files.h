// The front end compiled into the program: every file of ui/, gzip-compressed
// at build time (cmake/EmbedFiles.cmake), found by the path the page asks for
// and inflated when served. Toolkit-free, so the lookup is tested without a
// window.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tidewell {

struct EmbeddedFile {
  std::string_view path;  // as requested by the page, e.g. "/assets/logo.svg"
  std::span<const unsigned char> gzip_data;
};

// The table generated from ui/ by the build (library tidewell_ui_files).
std::span<const EmbeddedFile> EmbeddedUiFiles();

// The file a request path names: "/" and "" mean the entry page
// "/index.html"; anything else must match a stored path exactly, so no
// request can reach outside the table. nullptr when there is none.
const EmbeddedFile* FindUiFile(std::span<const EmbeddedFile> files, std::string_view request_path);

// The original bytes of a gzip member; fails on damaged or truncated data
// (the gzip check sum covers every byte).
Result<std::string> InflateGzip(std::span<const unsigned char> gzip_data);

// The Content-Type a file is served with, from its extension
// (case-insensitive); "application/octet-stream" for unknown ones.
std::string_view MimeTypeForPath(std::string_view path);

}  // namespace tidewell
