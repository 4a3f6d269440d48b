// The tag and tag group commands: tags_list, tag_create, tag_rename, tag_delete,
// tag_merge, tag_set_group, items_add_tags, items_remove_tags, items_tags,
// tag_groups_list, tag_group_create, tag_group_rename, tag_group_delete and
// tag_group_set_color. Each borrows the open library and hands its database to
// services::tag_service or services::tag_group_service.
#pragma once

#include "commands/command_table.h"

namespace vespolin::commands {

void register_tag_commands(CommandTable& table);

}  // namespace vespolin::commands
