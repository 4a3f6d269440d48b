// Positions of items for the map: a latitude and a longitude in decimal
// degrees, both or neither. The pair is checked before any item is looked up.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "repository/db.h"

namespace vespolin::services::location_service {

// Both values set the position, neither clears it. Fails with
// "緯度と経度は必ずペアで指定してください" for one value alone,
// "緯度は -90〜90、経度は -180〜180 の範囲で指定してください" for a value out
// of range (NaN included), "アイテムが見つかりません: {}" for an unknown item.
Result<void> set_location(repository::Db& db, std::string_view id, std::optional<double> latitude,
                          std::optional<double> longitude);

// The same for every item of the list, in one transaction: all change or none
// (the first unknown id is named).
Result<void> set_locations(repository::Db& db, const std::vector<std::string>& ids, std::optional<double> latitude,
                           std::optional<double> longitude);

}  // namespace vespolin::services::location_service
