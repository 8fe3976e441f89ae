// Connection-string parsing and quoting.
#include "takeport/tablinkd/connection_string.h"

#include "takeport/ascii_case.h"
#include "takeport/tablinkd/exception.h"

namespace qv::tablinkd {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// The text is read one pair at a time. Each key runs up to a single "=", and each value is either
// quoted or runs up to the next ";". For example, `a==b = x ;c='it''s'` gives ("a=b", "x") and
// ("c", "it's").
ConnectionString ConnectionString::Parse(std::string_view text) {
  ConnectionString result;
  size_t i = 0;
  while (i < text.size()) {
    // Key, up to a single "=" ("==" stands for "=" inside the key).
    std::string key;
    bool found_equals = false;
    while (i < text.size()) {
      if (text[i] == '=') {
        if (i + 1 < text.size() && text[i + 1] == '=') {
          key += '=';
          i += 2;
          continue;
        }
        found_equals = true;
        ++i;
        break;
      }
      if (text[i] == ';') break;
      key += text[i++];
    }
    // The view points into key, which stays alive for the rest of this pass through the loop.
    const std::string_view trimmed_key = Trim(key);
    if (!found_equals) {
      if (!trimmed_key.empty()) throw Failure("连接字符串中的关键字缺少等号");
      // Only blanks stood before the ";" or the end of the text, so nothing is stored. Stepping
      // past the end simply ends the loop.
      ++i;  // an empty pair (";;")
      continue;
    }
    if (trimmed_key.empty()) throw Failure("连接字符串中有空关键字");
    // Value: quoted or up to the next ";".
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::string value;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      const char quote = text[i++];
      for (;;) {
        if (i >= text.size()) throw Failure("连接字符串中的引号没有结束");
        if (text[i] == quote) {
          if (i + 1 < text.size() && text[i + 1] == quote) {
            value += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      while (i < text.size() && IsBlank(text[i])) ++i;
      // Once the quote closes, only blanks may come before the ";" or the end of the text.
      if (i < text.size() && text[i] != ';') throw Failure("连接字符串中引号后有多余的文本");
    } else {
      const size_t end = text.find(';', i);
      // npos as the length takes the rest of the text.
      value = std::string(Trim(text.substr(i, end == std::string_view::npos ? end : end - i)));
      i = end == std::string_view::npos ? text.size() : end;
    }
    // Skips the ";" that ended the value; at the end of the text nothing is skipped.
    if (i < text.size()) ++i;  // the ";"
    result.pairs_.emplace_back(std::string(trimmed_key), std::move(value));
  }
  return result;
}

// The search runs from the back, so the last of several equal keys wins.
std::optional<std::string> ConnectionString::Get(std::string_view key) const {
  for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) {
    if (takeport::EqualsIgnoringCase(it->first, key)) return it->second;
  }
  return std::nullopt;
}

// The value is always wrapped in double quotes, so only double quotes are doubled; a single quote
// inside is then ordinary text. For example, `a"b` becomes `"a""b"`. An empty value stays empty,
// which Parse also reads back as empty.
std::string QuoteConnectionValue(std::string_view value) {
  const bool needs_quotes = value.find_first_of(";'\"") != std::string_view::npos ||
                            (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back())));
  if (!needs_quotes) return std::string(value);
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace qv::tablinkd
