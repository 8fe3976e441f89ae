// The exchange table QVEXPRT and the statements both export routes run: the source queries,
// preparing the table, and the row inserts. Every value reaches an insert as a bound
// parameter; only the column names (fixed here) are part of the statement text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "takeport/tablinkd/variant.h"

namespace qv::takeport {

inline constexpr char kExchangeTable[] = "QVEXPRT";
// The queries (ANSI, which for these texts is ASCII).
inline constexpr char kProjectSwitchQuery[] =
    "select ProjInfoVal from  ProjectInfo where ProjInfoCode='OM'";
inline constexpr char kBillQuery[] = "select * from billCollect_Cost";
// One marker: the owning bill's code.
inline constexpr char kQuotaQuery[] =
    "select DEBH,xmmc,DEHS,zdhs,dw,gcl,gcnr from BillRationCollcet_Cost where xmbm=?";
inline constexpr char kEmptyExchangeTable[] = "delete * from QVEXPRT";

std::string_view CreateExchangeTableStatement();
// The quota-only statement: every row of rationCollect_Cost as a quota row.
const std::string& QuotaOnlyStatement();

// The texts "清单" and "定额" of the `xz` column, in ANSI.
std::string BillKind();
std::string QuotaKind();

// One row of the exchange table; a column left without a value is not named by the insert
// and stays null. The texts are string variants, as they are bound.
struct ExchangeRow {
  std::optional<tablinkd::Variant> bh, mc, hs;
  double sl = 0;
  std::optional<tablinkd::Variant> dw, nr, tz, xz;
};

// A column given a value: its text, empty when newly given. A row refilled for the next row
// keeps the storage of its texts.
tablinkd::Variant& Given(std::optional<tablinkd::Variant>& column);

// A statement: its text (fixed for the run) and the values bound to its markers.
struct Statement {
  std::string_view text;
  std::vector<tablinkd::Variant> params;
};
// Fills `insert` with the insert of a row: statement text with a marker per given column, and
// its values. Refilled for row after row of the same columns, it keeps the storage of its
// values.
void InsertStatement(const ExchangeRow& row, Statement* insert);

}  // namespace qv::takeport
