/*
 * Sets or clears item positions after testing the pair of coordinates, which needs no database. A
 * single item is looked up before its write transaction starts, whereas a list is looked up and
 * written item by item inside one transaction.
 */
#include "services/location_service.h"

#include <cmath>

#include "repository/items.h"
#include "services/item_lookup.h"

namespace vespolin::services::location_service {
namespace {

using repository::Connection;

Result<void> check_position(std::optional<double> latitude, std::optional<double> longitude) {
  // Compares presence, not value: a latitude alone is refused, while two empty values go on as a
  // request to clear. Past this test, a present latitude means the longitude can be read too.
  if (latitude.has_value() != longitude.has_value()) {
    return AppError::invalid_input("緯度と経度は必ずペアで指定してください");
  }
  // Written as "within" so that NaN, which compares false, is refused too.
  bool within = !latitude || (std::fabs(*latitude) <= 90.0 && std::fabs(*longitude) <= 180.0);
  if (!within) return AppError::invalid_input("緯度は -90〜90、経度は -180〜180 の範囲で指定してください");
  return {};
}

}  // namespace

Result<void> set_location(repository::Db& db, std::string_view id, std::optional<double> latitude,
                          std::optional<double> longitude) {
  VESPOLIN_TRY(check_position(latitude, longitude));
  VESPOLIN_TRY(db.with([&](Connection& connection) { return item_lookup::require(connection, id); }));
  return db.with_tx(
      [&](Connection& connection) { return repository::items::set_location(connection, id, latitude, longitude); });
}

Result<void> set_locations(repository::Db& db, const std::vector<std::string>& ids, std::optional<double> latitude,
                           std::optional<double> longitude) {
  VESPOLIN_TRY(check_position(latitude, longitude));
  // An unknown third id returns its error from inside the transaction, so the positions already
  // set for the first two are not kept. An empty list succeeds without a write.
  return db.with_tx([&](Connection& connection) -> Result<void> {
    for (const auto& id : ids) {
      VESPOLIN_TRY(item_lookup::require(connection, id));
      VESPOLIN_TRY(repository::items::set_location(connection, id, latitude, longitude));
    }
    return {};
  });
}

}  // namespace vespolin::services::location_service
