// The import commands: items_import (files from disk), items_import_clipboard
// (the image on the clipboard) and items_import_url (a file from an http(s)
// server). All three are asynchronous, end in the file import of
// services::import_service while holding the library slot, reply its
// ImportResult, and then make the thumbnails of the new images and PDFs in the
// background, announcing each with `thumbnail:ready`.
//
// The clipboard and the URL import hand the import a file in a private folder of
// the system's temporary folder, removed again before the reply. The URL import
// downloads before it takes the library slot, so other commands run meanwhile and
// the item goes into whichever library is open when the download has finished.
#pragma once

#include "commands/command_table.h"

namespace vespolin::commands {

void register_import_commands(CommandTable& table);

}  // namespace vespolin::commands
