// Statements of the exchange table.
#include "takeport/exchange_table.h"

#include <cstdint>
#include <iterator>

#include "platform/code_page.h"

namespace qv::takeport {

std::string_view CreateExchangeTableStatement() {
  return "create table QVEXPRT (bh varchar(50), mc varchar(50), hs varchar(250), sl double, "
         "dw varchar(50), nr varchar(250), tz varchar(250), xz varchar(50))";
}

const std::string& QuotaOnlyStatement() {
  // The quantity follows the number rule of the other rows: the leading decimal number of a
  // text (the engine's cast reads just that, and 0 for none), 0 for null and for a value that
  // is not finite (9e999 reads as infinity); adding 0.0 turns a negative zero into 0.
  static const std::string statement = platform::Ansi(
      "insert into QVEXPRT(bh, mc, hs, sl, dw, xz) select DEBH,xmmc,dehs,"
      "case when abs(cast(degcl as real)) < 9e999 then cast(degcl as real) else 0 end + 0.0,"
      "dw,'定额' from  rationCollect_Cost");
  return statement;
}

std::string BillKind() {
  static const std::string kind = platform::Ansi("清单");
  return kind;
}

std::string QuotaKind() {
  static const std::string kind = platform::Ansi("定额");
  return kind;
}

namespace {

// The columns in the order an insert names them.
constexpr const char* kColumns[] = {"bh", "mc", "hs", "sl", "dw", "nr", "tz", "xz"};

// The insert naming the columns whose bit is set in `given`.
std::string InsertText(unsigned given) {
  std::string columns, markers;
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    if ((given >> i & 1) == 0) continue;
    columns += columns.empty() ? "" : ", ";
    columns += kColumns[i];
    markers += markers.empty() ? "?" : ", ?";
  }
  return "insert into QVEXPRT(" + columns + ") values(" + markers + ")";
}

}  // namespace

ExchangeRow::ExchangeRow() { SetQuantity(0); }

tablinkd::Variant& ExchangeRow::Give(Column column) {
  // Every row of a run has the same few column sets: their texts are made once.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (unsigned given = 0; given < 1u << std::size(kColumns); ++given) {
      all.push_back(InsertText(given));
    }
    return all;
  }();
  given_ |= 1u << column;
  insert_.text = texts[given_];
  // Each value's place among the markers: after those of the given columns before it.
  uint8_t at = 0;
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    places_[i] = at;
    if (given_ >> i & 1) ++at;
  }
  tablinkd::Variant& value = *insert_.params.emplace(insert_.params.begin() + places_[column]);
  value.AssignUtf8("");
  return value;
}

void ExchangeRow::SetQuantity(double quantity) { Given(kSl).AssignDouble(quantity); }

}  // namespace qv::takeport
