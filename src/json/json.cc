/*
 * Reads JSON text into an ordered tree, finds where a value of that tree ended in its text, and
 * writes or describes values. StrictParser makes one pass with a single cursor, pos_, and its
 * helpers return nothing on success or an error placed at the cursor. Positions are not kept in
 * the tree: when a decoder later rejects a value, end_position walks text and tree side by side
 * with ValueEndFinder. That walk relies on the parser having refused repeated keys and kept
 * members in text order.
 */
#include "json/json.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <unordered_set>

#include "text/text.h"

namespace vespolin::json {
namespace {

// " at line L column C" of the character at byte `pos` (columns count code points).
std::string position_text(std::string_view text, size_t pos) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < pos && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Walks text that parsed into `root` together with the tree, to find where one
// value of the tree ends. The text is known to be valid, and the members of an
// object stand in the tree in the order of the text (keys are never repeated),
// so the walk needs no checks and decodes no key.
class ValueEndFinder {
 public:
  // The target is recognised by its address, so it must be a node of the very tree given to find,
  // not an equal copy. The cursor only moves forward, so one finder serves one search.
  ValueEndFinder(std::string_view text, const Value* target) : text_(text), target_(target) {}

  // The byte position of the last character of the target value, if found.
  std::optional<size_t> find(const Value& root) {
    skip_space();
    walk(root);
    return found_;
  }

 private:
  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  void skip_string() {
    for (++pos_; pos_ < text_.size() && text_[pos_] != '"'; ++pos_) {
      if (text_[pos_] == '\\') ++pos_;
    }
    ++pos_;
  }

  // Walks the members or elements of a container in text order.
  void walk_members(const Value& value, char close) {
    // The cursor stands on the opening bracket. Tree and text advance in step, one member per
    // round, so a difference in order or number would give wrong positions from there on.
    ++pos_;
    for (const Value& member : value) {
      skip_space();
      if (value.is_object()) {
        skip_string();
        skip_space();
        ++pos_;  // ':'
        skip_space();
      }
      walk(member);
      // Once the target is found, each level returns without moving the cursor further.
      if (found_) return;
      skip_space();
      // The last member has no comma; the closing bracket is then taken below.
      if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
    }
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == close) ++pos_;
  }

  void walk(const Value& value) {
    if (value.is_object()) {
      walk_members(value, '}');
    } else if (value.is_array()) {
      walk_members(value, ']');
    } else if (value.is_string()) {
      skip_string();
    } else {
      // These characters make up all numbers and the words true, false and null. None of them is
      // white space, a comma or a closing bracket, so the scan stops right behind the value.
      while (pos_ < text_.size() &&
             std::string_view("+-.0123456789Eeaflnrstu").find(text_[pos_]) != std::string_view::npos) {
        ++pos_;
      }
    }
    // The cursor is now one past the value, hence the minus one. In "[1, 25]" the walk of the
    // second element stops at byte 6, so its last character is byte 5, shown as column 6. A
    // container is compared after its members, when its own closing bracket has been passed.
    if (!found_ && &value == target_) found_ = pos_ - 1;
  }

  std::string_view text_;
  const Value* target_;
  size_t pos_ = 0;
  std::optional<size_t> found_;
};

// Recursive-descent reader over UTF-8 text; tracks line and column for errors.
class StrictParser {
 public:
  explicit StrictParser(std::string_view text) : text_(text) {}

  Decoded<Value> parse_document() {
    // Tested before anything else, since a byte-order mark would otherwise be reported merely as
    // "expected value".
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") return *error_here("byte-order mark is not allowed");
    skip_space();
    Value value;
    if (auto failed = parse_value(value, 0)) return *failed;
    skip_space();
    // Anything left after the one value is refused, such as the second number in "1 2".
    if (pos_ != text_.size()) return *error_here("trailing characters");
    return value;
  }

 private:
  // Bounds the recursion of parse_value, so deeply nested input gives an error instead of
  // exhausting the stack. The outermost value has depth 0, so 513 nested arrays are read and a
  // value inside the innermost is refused. ValueEndFinder recurses over the same tree and is
  // bounded by this too.
  static constexpr int kMaxDepth = 512;

  // Always holds an error; the optional type lets helpers return it directly. The position is that
  // of pos_ at the time of the call, so callers move the cursor first when the fault lies
  // elsewhere.
  std::optional<DecodeError> error_here(std::string_view what) const {
    return DecodeError{std::string(what) + position_text(text_, pos_)};
  }

  bool at_end() const { return pos_ >= text_.size(); }
  // The '\0' at the end matches no JSON character, so callers can compare without a bounds check.
  // A real NUL byte looks the same, which is why error texts ask at_end() before speaking of EOF.
  char peek() const { return at_end() ? '\0' : text_[pos_]; }

  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  std::optional<DecodeError> expect_word(std::string_view word) {
    // The cursor stays at the start of a word that does not match. What follows a matching word is
    // left to the caller: "truex" fails there on the x.
    if (text_.substr(pos_, word.size()) != word) return error_here("expected value");
    pos_ += word.size();
    return std::nullopt;
  }

  // Expects the cursor on the first character of the value, with white space already skipped, and
  // leaves it just behind the value. On failure `out` may be partly filled and must not be used.
  std::optional<DecodeError> parse_value(Value& out, int depth) {
    if (depth > kMaxDepth) return error_here("recursion limit exceeded");
    switch (peek()) {
      case '{':
        return parse_object(out, depth);
      case '[':
        return parse_array(out, depth);
      case '"': {
        std::string s;
        if (auto failed = parse_string(s)) return failed;
        out = std::move(s);
        return std::nullopt;
      }
      case 't':
        // Set before the word is checked; if the check fails, the error makes the callers drop the
        // value.
        out = true;
        return expect_word("true");
      case 'f':
        out = false;
        return expect_word("false");
      case 'n':
        out = nullptr;
        return expect_word("null");
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parse_number(out);
        return error_here(at_end() ? "EOF while parsing a value" : "expected value");
    }
  }

  std::optional<DecodeError> parse_object(Value& out, int depth) {
    out = Value::object();
    ++pos_;  // '{'
    skip_space();
    if (peek() == '}') {
      ++pos_;
      return std::nullopt;
    }
    std::unordered_set<std::string> seen;
    while (true) {
      skip_space();
      if (peek() != '"') return error_here(at_end() ? "EOF while parsing an object" : "key must be a string");
      size_t key_start = pos_;
      std::string key;
      if (auto failed = parse_string(key)) return failed;
      if (!seen.insert(key).second) {
        pos_ = key_start;
        return error_here("duplicate field `" + key + "`");
      }
      skip_space();
      if (peek() != ':') return error_here(at_end() ? "EOF while parsing an object" : "expected `:`");
      ++pos_;
      skip_space();
      Value member;
      if (auto failed = parse_value(member, depth + 1)) return failed;
      // The key is new here, so the ordered object appends it, which keeps the order of the text.
      out[key] = std::move(member);
      skip_space();
      if (peek() == ',') {
        ++pos_;
        // The next round demands a quote, so a comma before the closing brace, as in {"a":1,}, is
        // an error.
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return std::nullopt;
      }
      return error_here(at_end() ? "EOF while parsing an object" : "expected `,` or `}`");
    }
  }

  std::optional<DecodeError> parse_array(Value& out, int depth) {
    out = Value::array();
    ++pos_;  // '['
    skip_space();
    if (peek() == ']') {
      ++pos_;
      return std::nullopt;
    }
    while (true) {
      skip_space();
      Value element;
      // Also refuses a comma before the closing bracket: in "[1,]" no value can start with ']'.
      if (auto failed = parse_value(element, depth + 1)) return failed;
      out.push_back(std::move(element));
      skip_space();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return std::nullopt;
      }
      return error_here(at_end() ? "EOF while parsing a list" : "expected `,` or `]`");
    }
  }

  // First checks the grammar by moving the cursor over it, then converts the characters passed.
  // Conversion is left for last because the library functions accept forms that JSON does not.
  std::optional<DecodeError> parse_number(Value& out) {
    size_t start = pos_;
    bool integral = true;
    if (peek() == '-') ++pos_;
    // A leading zero stands alone: "01" is read as 0, and the 1 left over is refused by the
    // caller.
    if (peek() == '0') {
      ++pos_;
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++pos_;
    } else {
      return error_here("invalid number");
    }
    if (peek() == '.') {
      integral = false;
      ++pos_;
      if (!(peek() >= '0' && peek() <= '9')) return error_here("invalid number");
      while (peek() >= '0' && peek() <= '9') ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      integral = false;
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!(peek() >= '0' && peek() <= '9')) return error_here("invalid number");
      while (peek() >= '0' && peek() <= '9') ++pos_;
    }
    std::string_view digits = text_.substr(start, pos_ - start);
    if (integral) {
      if (digits[0] == '-') {
        int64_t value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && end == digits.data() + digits.size()) {
          out = value;
          return std::nullopt;
        }
      } else {
        uint64_t value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && end == digits.data() + digits.size()) {
          // Signed storage is preferred and unsigned is used only where needed:
          // 9223372036854775807 is stored signed, 9223372036854775808 unsigned, and
          // 18446744073709551616 fits neither and goes on as a float.
          if (value <= static_cast<uint64_t>(INT64_MAX)) {
            out = static_cast<int64_t>(value);
          } else {
            out = value;
          }
          return std::nullopt;
        }
      }
      // Out of the 64-bit range: kept as a float, as other readers do.
    }
    // strtod needs a terminated string, which a view into the text is not. It sets errno only on
    // failure, so an old value has to be cleared first.
    std::string copy(digits);
    errno = 0;
    double value = std::strtod(copy.c_str(), nullptr);
    // ERANGE may also mean underflow, so the result is tested too: 1e400 is refused, while 1e-400
    // is kept as zero or a tiny value.
    if (errno == ERANGE && (value == HUGE_VAL || value == -HUGE_VAL)) {
      pos_ = start;
      return error_here("number out of range");
    }
    out = value;
    return std::nullopt;
  }

  std::optional<DecodeError> parse_hex4(uint32_t& out) {
    if (pos_ + 4 > text_.size()) return error_here("EOF while parsing a string");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9')
        out |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        out |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        out |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return error_here("invalid escape");
    }
    return std::nullopt;
  }

  // Expects a code point up to 0x10FFFF that is no surrogate, which parse_string ensures. The lead
  // byte holds the top bits and each following byte six more: 0xE9 becomes 0xC3 0xA9.
  static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::optional<DecodeError> parse_string(std::string& out) {
    ++pos_;  // opening quote
    while (true) {
      if (at_end()) return error_here("EOF while parsing a string");
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return std::nullopt;
      }
      // Line breaks and tabs must be written as escapes inside a string.
      if (static_cast<unsigned char>(c) < 0x20) return error_here("control character in string");
      if (c != '\\') {
        size_t length;
        // The check also gives the length of the character, so a multi-byte one is copied whole
        // and the cursor never stops within it.
        if (text::is_invalid_at(text_, pos_, &length)) return error_here("invalid UTF-8 in string");
        out.append(text_.substr(pos_, length));
        pos_ += length;
        continue;
      }
      ++pos_;
      if (at_end()) return error_here("EOF while parsing a string");
      char escape = text_[pos_++];
      switch (escape) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = 0;
          if (auto failed = parse_hex4(cp)) return failed;
          // A trailing half is legal only straight after a leading one, where the branch below
          // consumes it.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return error_here("lone trailing surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") return error_here("lone leading surrogate");
            pos_ += 2;
            uint32_t low = 0;
            if (auto failed = parse_hex4(low)) return failed;
            if (low < 0xDC00 || low > 0xDFFF) return error_here("lone leading surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          // Back onto the unknown character, so that the error points at it.
          --pos_;
          return error_here("invalid escape");
      }
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::string end_position(std::string_view text, const Value& root, const Value& target) {
  auto end = ValueEndFinder(text, &target).find(root);
  return end ? position_text(text, *end) : std::string();
}

Decoded<Value> parse(std::string_view text) { return StrictParser(text).parse_document(); }

std::string write(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::replace); }

std::string write_pretty(const Value& value, int indent) {
  return value.dump(indent, ' ', false, Value::error_handler_t::replace);
}

// Scalars are shown with their value, containers only by kind, so a large array or map does not
// fill the message. Strings go through write, which quotes them and escapes inner quotes and line
// breaks.
std::string describe(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
      return "null";
    case Value::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
      return "integer `" + write(value) + "`";
    case Value::value_t::number_float:
      return "floating point `" + write(value) + "`";
    case Value::value_t::string:
      return "string " + write(value);
    case Value::value_t::array:
      return "a sequence";
    case Value::value_t::object:
      return "a map";
    default:
      return "a value";
  }
}

}  // namespace vespolin::json
