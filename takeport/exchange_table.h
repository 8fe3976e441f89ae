// The exchange table QVEXPRT and the statements both export routes run: the source queries,
// preparing the table, and the row inserts. Every value reaches an insert as a bound
// parameter; only the column names (fixed here) are part of the statement text.
#pragma once

#include <cstdint>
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
// The quota-only statement: every row of rationCollect_Cost as a quota row, its quantity
// always a number.
const std::string& QuotaOnlyStatement();

// The texts "清单" and "定额" of the `xz` column, in ANSI.
std::string BillKind();
std::string QuotaKind();

// A statement: its text (fixed for the run) and the values bound to its markers.
struct Statement {
  std::string_view text;
  std::vector<tablinkd::Variant> params;
};

// One row of the exchange table, kept as the insert that writes it: a marker and a value per
// column given a value, in the table's column order. A column left without a value is not
// named by the insert and stays null; the quantity is always given. Refilled for row after
// row of one kind, the row keeps the storage of its values, which the insert binds as they
// are.
class ExchangeRow {
 public:
  enum Column { kBh, kMc, kHs, kSl, kDw, kNr, kTz, kXz };

  ExchangeRow();
  // The value of a column, given: empty text when newly given.
  tablinkd::Variant& Given(Column column) {
    return IsGiven(column) ? insert_.params[places_[column]] : Give(column);
  }
  bool IsGiven(Column column) const { return (given_ >> column & 1) != 0; }
  void SetQuantity(double quantity);
  const Statement& insert() const { return insert_; }

 private:
  tablinkd::Variant& Give(Column column);  // a column not given before

  unsigned given_ = 0;
  uint8_t places_[8] = {};  // each given column's place among the insert's values
  Statement insert_;
};

}  // namespace qv::takeport
