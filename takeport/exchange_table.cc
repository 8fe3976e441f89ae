// Statements of the exchange table.
#include "takeport/exchange_table.h"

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

std::string BillKind() { return platform::Ansi("清单"); }
std::string QuotaKind() { return platform::Ansi("定额"); }

Statement InsertStatement(const ExchangeRow& row) {
  Statement s;
  std::string columns, markers;
  auto add = [&](const char* column, tablinkd::Variant value) {
    columns += columns.empty() ? "" : ", ";
    columns += column;
    markers += markers.empty() ? "?" : ", ?";
    s.params.push_back(std::move(value));
  };
  auto text = [&](const char* column, const std::optional<std::string>& value) {
    if (value) add(column, tablinkd::Variant::FromAnsi(*value));
  };
  text("bh", row.bh);
  text("mc", row.mc);
  text("hs", row.hs);
  add("sl", tablinkd::Variant::Double(row.sl));
  text("dw", row.dw);
  text("nr", row.nr);
  text("tz", row.tz);
  text("xz", row.xz);
  s.text = "insert into QVEXPRT(" + columns + ") values(" + markers + ")";
  return s;
}

}  // namespace qv::takeport
