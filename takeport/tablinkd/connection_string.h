// Connection strings: "key=value;" pairs. Keys compare without case of Latin letters, a key
// holding "=" writes it as "=="; unquoted values lose the blanks around them; a value holding
// ";", a quote or blanks at its ends is quoted with '"' or '\'', the quote character doubled
// inside. The last of repeated keys counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::tablinkd {

class ConnectionString {
 public:
  // Parses the text. Throws CException for an unterminated quote, a key without "=" or
  // text after a closing quote.
  static ConnectionString Parse(std::string_view text);

  // The value of a key, or nothing.
  std::optional<std::string> Get(std::string_view key) const;
  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// A value written so that Parse gives it back unchanged: as it is when it needs no quotes,
// else in double quotes with inner double quotes doubled.
std::string QuoteConnectionValue(std::string_view value);

}  // namespace qv::tablinkd
