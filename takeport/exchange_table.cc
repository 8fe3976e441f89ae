// Statements of the exchange table.
#include "takeport/exchange_table.h"

#include <iterator>

#include "platform/code_page.h"

namespace qv::takeport {

std::string_view CreateExchangeTableStatement() {
  return "create table QVEXPRT (bh varchar(50), mc varchar(50), hs varchar(250), sl double, "
         "dw varchar(50), nr varchar(250), tz varchar(250), xz varchar(50))";
}

const std::string& QuotaOnlyStatement() {
  static const std::string statement = platform::Ansi(
      "insert into QVEXPRT(bh, mc, hs, sl, dw, xz) select DEBH,xmmc,dehs,degcl,dw,'定额' from  "
      "rationCollect_Cost");
  return statement;
}

tablinkd::Variant& Given(std::optional<tablinkd::Variant>& column) {
  if (!column) column.emplace().AssignUtf8("");
  return *column;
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

void InsertStatement(const ExchangeRow& row, Statement* insert) {
  // Every row of a run has the same few column sets: their texts are made once.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (unsigned given = 0; given < 1u << std::size(kColumns); ++given) {
      all.push_back(InsertText(given));
    }
    return all;
  }();
  const std::optional<tablinkd::Variant>* values[] = {&row.bh, &row.mc, &row.hs, nullptr,
                                                      &row.dw, &row.nr, &row.tz, &row.xz};
  std::vector<tablinkd::Variant>& params = insert->params;
  size_t count = 0;
  unsigned given = 0;
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    if (i != kQuantity && !*values[i]) continue;
    if (params.size() == count) params.emplace_back();
    if (i == kQuantity) {
      params[count] = tablinkd::Variant::Double(row.sl);
    } else {
      params[count] = **values[i];
    }
    ++count;
    given |= 1u << i;
  }
  params.resize(count);
  insert->text = texts[given];
}

}  // namespace qv::takeport
