/*
 * Turns EXIF fields into a signed position in degrees and a capture time in Unix seconds. The
 * path-taking functions read the record and hand it to the record-taking ones, which do the
 * checking. A position is built from two coordinates and their reference letters, then tested as a
 * whole. A capture time is parsed, tested against the calendar, and turned into an instant either
 * by its recorded offset or by searching the local time zone.
 */
#include "services/geo.h"

#include <cmath>
#include <ctime>
#include <set>
#include <string_view>

namespace vespolin::services::geo {
namespace {

using media::exif::first_piece;

constexpr uint16_t kLatitudeRefTag = 1;
constexpr uint16_t kLatitudeTag = 2;
constexpr uint16_t kLongitudeRefTag = 3;
constexpr uint16_t kLongitudeTag = 4;
constexpr uint16_t kDateTimeOriginalTag = 36867;
constexpr uint16_t kOffsetTimeOriginalTag = 36881;

// Degrees + minutes / 60 + seconds / 3600 of a GPS coordinate field.
std::optional<double> coordinate(const ExifRecord& record, uint16_t tag) {
  // A missing second or third value counts as 0. For example 35/1, 30/1, 36/1 gives 35 + 0.5 +
  // 0.01 = 35.51. A zero denominator makes the sum infinite or NaN here, which gps_position
  // refuses.
  const ExifField* field = record.find(ExifGroup::Gps, tag);
  if (field == nullptr || field->type != ExifType::Rational || field->rationals.empty()) return std::nullopt;
  double parts[3] = {0, 0, 0};
  for (size_t i = 0; i < 3 && i < field->rationals.size(); ++i) {
    auto [numerator, denominator] = field->rationals[i];
    parts[i] = static_cast<double>(numerator) / static_cast<double>(denominator);
  }
  return parts[0] + parts[1] / 60 + parts[2] / 3600;
}

struct WallClock {
  int year, month, day, hour, minute, second;
  bool operator==(const WallClock&) const = default;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Callers pass at most four characters already tested as digits, so the value can neither overflow
// nor be negative.
int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// "YYYY:MM:DD HH:MM:SS"; only the first 19 characters are read.
std::optional<WallClock> parse_date_time(std::string_view text) {
  if (text.size() < 19) return std::nullopt;
  for (size_t i = 0; i < 19; ++i) {
    // The expected character at each position, where '0' stands for any digit.
    char expected = (i == 4 || i == 7 || i == 13 || i == 16) ? ':' : i == 10 ? ' ' : '0';
    if (expected == '0' ? !is_digit(text[i]) : text[i] != expected) return std::nullopt;
  }
  return WallClock{number(text.substr(0, 4)),  number(text.substr(5, 2)),  number(text.substr(8, 2)),
                   number(text.substr(11, 2)), number(text.substr(14, 2)), number(text.substr(17, 2))};
}

// "+HH:MM" or "-HH:MM" (further text ignored) as signed minutes.
std::optional<int> parse_offset(std::string_view text) {
  if (text.size() < 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  if (!is_digit(text[1]) || !is_digit(text[2]) || !is_digit(text[4]) || !is_digit(text[5])) return std::nullopt;
  // "-03:30" gives 3 * 60 + 30 = 210, returned as -210. The range is not tested here: "+99:99"
  // gives 6039, which taken_at turns down.
  int minutes = number(text.substr(1, 2)) * 60 + number(text.substr(4, 2));
  return text[0] == '-' ? -minutes : minutes;
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool is_real_time(const WallClock& t) {
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Must come before the table lookup, which month 0 or 13 would take out of bounds.
  if (t.month < 1 || t.month > 12) return false;
  int days = kDaysInMonth[t.month - 1] + (t.month == 2 && is_leap_year(t.year) ? 1 : 0);
  return t.day >= 1 && t.day <= days && t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  // Years are counted from March, so that a leap day falls at the end of its year; January and
  // February belong to the year before. 1970-01-01 becomes year 1969, era 4, year of era 369, day
  // of year 306, day of era 135080, and 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t year_of_era = year - era * 400;
  int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The wall-clock time read as if it were UTC.
int64_t as_utc(const WallClock& t) {
  return days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// The local wall-clock time and UTC offset (seconds) of an instant.
std::optional<std::pair<WallClock, int64_t>> local_time_at(int64_t instant) {
  std::time_t time = static_cast<std::time_t>(instant);
  std::tm local{};
  if (::localtime_r(&time, &local) == nullptr) return std::nullopt;
  WallClock wall{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  return std::pair{wall, static_cast<int64_t>(local.tm_gmtoff)};
}

// The one instant at which the local clock shows `wall`; none inside a gap
// (no such instant) or an overlap (two of them). The offsets in force a day
// before, at and a day after give every candidate, since zones change their
// offset far less often than that.
std::optional<int64_t> local_instant(const WallClock& wall) {
  // Subtracting an offset from this value gives a candidate instant. With an offset of 32400
  // seconds, 1970-01-02 00:00:00 is 86400 here and its candidate 54000.
  int64_t naive = as_utc(wall);
  std::set<int64_t> instants;
  for (int64_t probe : {naive - 86400, naive, naive + 86400}) {
    auto at_probe = local_time_at(probe);
    if (!at_probe) continue;
    int64_t candidate = naive - at_probe->second;
    auto at_candidate = local_time_at(candidate);
    // A candidate counts only if the local clock really shows `wall` then, which fails inside a
    // gap. The set merges equal candidates, so on an ordinary day the three probes leave one; in
    // an overlap two different ones remain.
    if (at_candidate && at_candidate->first == wall) instants.insert(candidate);
  }
  if (instants.size() != 1) return std::nullopt;
  return *instants.begin();
}

}  // namespace

std::optional<GpsPosition> read_gps(const std::filesystem::path& path) {
  auto record = read_exif(path);
  return record ? gps_position(*record) : std::nullopt;
}

std::optional<int64_t> read_taken_at(const std::filesystem::path& path) {
  auto record = read_exif(path);
  return record ? taken_at(*record) : std::nullopt;
}

std::optional<GpsPosition> gps_position(const ExifRecord& record) {
  auto latitude = coordinate(record, kLatitudeTag);
  if (!latitude) return std::nullopt;
  auto longitude = coordinate(record, kLongitudeTag);
  if (!longitude) return std::nullopt;
  GpsPosition position{ref_sign(record, kLatitudeRefTag, 'S') * *latitude,
                       ref_sign(record, kLongitudeRefTag, 'W') * *longitude};
  // The range test alone would let NaN through, since comparisons with it are false.
  if (!std::isfinite(position.latitude) || !std::isfinite(position.longitude)) return std::nullopt;
  if (std::fabs(position.latitude) > 90 || std::fabs(position.longitude) > 180) return std::nullopt;
  return position;
}

double ref_sign(const ExifRecord& record, uint16_t tag, char letter) {
  auto piece = first_piece(record, ExifGroup::Gps, tag);
  // A reference that is missing, lower case or longer than one letter leaves the coordinate's sign
  // as it is.
  bool names_letter = piece && piece->size() == 1 && (*piece)[0] >= 'A' && (*piece)[0] <= 'Z';
  return names_letter && (*piece)[0] == letter ? -1.0 : 1.0;
}

std::optional<int64_t> taken_at(const ExifRecord& record) {
  auto date_time = first_piece(record, ExifGroup::Exif, kDateTimeOriginalTag);
  if (!date_time) return std::nullopt;
  auto wall = parse_date_time(*date_time);
  if (!wall || !is_real_time(*wall)) return std::nullopt;
  std::optional<int> offset;
  if (auto offset_text = first_piece(record, ExifGroup::Exif, kOffsetTimeOriginalTag))
    offset = parse_offset(*offset_text);
  // An offset that is missing or cannot be parsed leads to the local time zone, while one that
  // parses but is out of range gives no time at all.
  if (!offset) return local_instant(*wall);
  if (*offset < -1439 || *offset > 1439) return std::nullopt;
  // Local time runs ahead of UTC by the offset, so "+09:00" (540 minutes) takes 32400 seconds off.
  return as_utc(*wall) - static_cast<int64_t>(*offset) * 60;
}

}  // namespace vespolin::services::geo
