// Statements of the exchange table.
#include "takeport/exchange_table.h"

#include <iterator>

#include "platform/code_page.h"

namespace qv::takeport {

std::string CreateExchangeTableStatement() {
  return "create table QVEXPRT (bh varchar(50), mc varchar(50), hs varchar(250), sl double, "
         "dw varchar(50), nr varchar(250), tz varchar(250), xz varchar(50))";
}

std::string QuotaOnlyStatement() {
  return platform::Ansi(
      "insert into QVEXPRT(bh, mc, hs, sl, dw, xz) select DEBH,xmmc,dehs,degcl,dw,'定额' from  "
      "rationCollect_Cost");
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
constexpr size_t kQuantity = 3;  // always given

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

Statement InsertStatement(const ExchangeRow& row) {
  // Every row of a run has the same few column sets: their texts are made once.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (unsigned given = 0; given < 1u << std::size(kColumns); ++given) {
      all.push_back(InsertText(given));
    }
    return all;
  }();
  const std::optional<std::string>* values[] = {&row.bh, &row.mc, &row.hs, nullptr,
                                                &row.dw, &row.nr, &row.tz, &row.xz};
  Statement s;
  s.params.reserve(std::size(kColumns));
  unsigned given = 0;
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    if (i == kQuantity) {
      s.params.push_back(tablinkd::Variant::Double(row.sl));
    } else if (*values[i]) {
      s.params.push_back(tablinkd::Variant::FromAnsi(**values[i]));
    } else {
      continue;
    }
    given |= 1u << i;
  }
  s.text = texts[given];
  return s;
}

}  // namespace qv::takeport
