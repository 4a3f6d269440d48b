// The record of a permanent deletion under way.
//
// A deletion removes the items' files first and their rows after, so a process
// killed in between would leave rows whose files are gone. Before any file goes,
// the ids are therefore written, and flushed to disk, to a list of the deletion's
// own, files/.deleting-<ulid> (a file; no item id takes such a name), which is
// removed once the rows are deleted. A list found while no deletion runs names a
// deletion that did not end: the user asked for it, so it is finished (see
// finish_deletions in trash.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "error.h"
#include "library/library.h"

namespace vespolin::services::item_service {

// Writes `ids`, one a line, to a new deletion list of the library and flushes it
// and its name to disk; returns its path. AppError::Io, and no list, when it
// cannot be made, written or flushed.
Result<std::filesystem::path> write_deletion_list(const library::Library& library, const std::vector<std::string>& ids);

// The deletion lists in the library folder `root`, in no particular order.
std::vector<std::filesystem::path> deletion_lists(const std::filesystem::path& root);

// The ids of a deletion list, in its order. A list cut off by a crash may end in
// part of an id, which names no item. AppError::Io when it cannot be read.
Result<std::vector<std::string>> read_deletion_list(const std::filesystem::path& list);

}  // namespace vespolin::services::item_service
