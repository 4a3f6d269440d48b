// Copying item files out of the library into a folder the user chose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "library/library.h"

namespace vespolin::services::item_service {

// Copies the file of each item, in list order, into `dest_dir` under its file name,
// or "stem (n).ext" with the first free n from 2 when that name is taken (an id
// listed twice is copied twice). Never writes through an existing name or symbolic
// link. Items without a row or without a regular file are skipped. Returns the
// number of files copied.
// Errors: `dest_dir` holding a NUL (text::path_names::check_no_nul) or not a folder:
// AppError::InvalidInput; a failed read of an item:
// AppError::Db; a failed copy: AppError::Io, with no partial file left behind and
// the files copied before it kept.
Result<uint64_t> export_files(library::Library& library, const std::vector<std::string>& ids,
                              const std::filesystem::path& dest_dir);

// The name for the n-th copy of `file_name`: " (n)" before its last full stop, or at
// the end when there is none or the only one starts the name (".env" -> ".env (2)").
std::string numbered_name(std::string_view file_name, uint64_t n);

}  // namespace vespolin::services::item_service
