/*
 * Draws JSON values and texts from the caller's random generator and damages existing texts.
 * Values recurse through arrays and objects down to a depth limit, and take their strings and
 * object keys from the same text source. Every choice advances the shared generator, so a run
 * repeats only with the same seed and the same order of calls.
 */
#include "support/random_json.h"

#include <cstdint>
#include <limits>

namespace vespolin::test_support {
namespace {

// The explicit length 3 keeps the NUL inside "a\0b"; built from the bare literal, the string would
// end after "a".
const std::vector<std::string> kOddTexts = {
    "",
    " ",
    std::string("a\0b", 3),
    "line\nfeed",
    "\x1b[31m",
    "\xFF\xFE",
    "\xED\xA0\x80",
    "..",
    "../..",
    "/",
    "./",
    "%",
    "_",
    "\\",
    "\"",
    "'; DROP TABLE items; --",
    "\u3000議事録\u3000",
    "NOTES",
    "#ff00ff",
    "#FFF",
    "and",
    "or",
    "nameAsc",
    "importedDesc",
    "image",
    "note",
    "x.vespolin",
    ".importing-x",
    std::string(5000, 'w'),
};
const std::vector<std::string> kTokens = {"{",       "}",       "[",
                                          "]",       "\"",      ",",
                                          ":",       "null",    "true",
                                          "1e999",   "-0",      "18446744073709551616",
                                          "\\u0000", "\\ud800", "\xEF\xBB\xBF",
                                          "\n"};

}  // namespace

// Two of the four draws land in the default case, so about half the results come from the caller's
// texts. The empty check matters because below(0) would wrap its upper limit around.
std::string RandomJson::text() {
  switch (below(4)) {
    case 0:
      return kOddTexts[below(kOddTexts.size())];
    case 1: {
      std::string bytes(below(12), ' ');
      for (char& c : bytes) c = static_cast<char>(below(256));
      return bytes;
    }
    default:
      return texts_.empty() ? std::string("x") : texts_[below(texts_.size())];
  }
}

json::Value RandomJson::value(int depth) {
  // Cases 7 and 8 are the containers. They can be drawn at depths 0 to 3 only, so from a start at
  // 0 the deepest values sit at depth 4 and recursion ends.
  switch (below(depth > 3 ? 7 : 9)) {
    case 0:
      return nullptr;
    case 1:
      return below(2) == 0;
    case 2: {
      const int64_t integers[] = {
          0, 1, -1, 7, 200, 1'700'000'000, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
      return integers[below(std::size(integers))];
    }
    case 3:
      return std::numeric_limits<uint64_t>::max();
    case 4: {
      const double floats[] = {0.5, -91.0, 1e308, -1e-300, 35.68, 139.76, 180.0000001};
      return floats[below(std::size(floats))];
    }
    case 5:
    case 6:
      return text();
    case 7: {
      json::Value array = json::Value::array();
      for (size_t i = below(5); i > 0; --i) array.push_back(value(depth + 1));
      return array;
    }
    default: {
      json::Value object = json::Value::object();
      // A key drawn twice overwrites its earlier value, so the object may hold fewer members than
      // the loop has rounds.
      for (size_t i = below(4); i > 0; --i) object[text()] = value(depth + 1);
      return object;
    }
  }
}

std::string RandomJson::mutate(std::string text) {
  for (size_t edits = 1 + below(4); edits > 0; --edits) {
    // The position may be one past the end: for "abc" it is 0 to 3. At 3 an insert appends and an
    // erase removes nothing, but overwriting a byte needs the check in case 0.
    const size_t at = text.empty() ? 0 : below(text.size() + 1);
    switch (below(6)) {
      case 0:
        if (at < text.size()) text[at] = static_cast<char>(below(256));
        break;
      case 1:
        text.insert(at, 1, static_cast<char>(below(256)));
        break;
      case 2:
        text.erase(at, below(8));
        break;
      case 3:
        text.insert(at, text.substr(at, below(16)));
        break;
      case 4:
        text.insert(at, kTokens[below(kTokens.size())]);
        break;
      default:
        text.resize(at);
        break;
    }
  }
  return text;
}

}  // namespace vespolin::test_support
