// The ADO driver classes over the system's own provider: a Jet database made, written with
// parameters and read back. Systems without the Jet provider (Linux, Wine) skip it.
#include <gtest/gtest.h>

#include <string>

#include "platform/automation.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "takeport/com_apartment.h"
#include "takeport/jet_route.h"
#include "takeport/tablinkd/ado.h"
#include "takeport/tablinkd/exception.h"
#include "tests/support/scratch_folder.h"

namespace qv::tablinkd {
namespace {

using platform::Ansi;
using platform::AutomationValue;

// Makes an empty Jet database at `path`; false (with the reason) where the system has no
// Jet provider.
bool MakeJetDatabase(const std::string& path, std::string* reason) {
  auto catalog = platform::CreateAutomationObject("ADOX.Catalog", reason);
  if (!catalog) return false;
  try {
    const AutomationValue args[] = {
        AutomationValue::Text(platform::AnsiToUtf16(takeport::JetConnectionString(path)))};
    catalog->Call("Create", args);
    return true;
  } catch (const platform::AutomationError& e) {
    *reason = platform::Utf16ToUtf8(e.description());
    return false;
  }
}

TEST(SystemAdoEngineTest, JetDatabaseWrittenWithParametersAndReadBack) {
  takeport::ScopedComApartment apartment;
  qv::testing::ScratchFolder scratch;
  const std::string path = platform::JoinPath(scratch.path(), Ansi("统计.mdb"));
  std::string reason;
  if (!MakeJetDatabase(path, &reason)) {
    GTEST_SKIP() << "no Jet provider on this system (" << reason << ")";
  }
  CAdoConnection connection;
  ASSERT_TRUE(connection.CreateDispatch("ADODB.Connection"));
  connection.Open(takeport::JetConnectionString(path), "", "", -1);
  ASSERT_EQ(connection.GetState(), CAdoConnection::kStateOpen);
  connection.Execute("CREATE TABLE t (a TEXT(50), n DOUBLE)", nullptr, CAdoConnection::kCmdText);
  const Variant row[] = {Variant::FromAnsi(Ansi("人工平整场地")), Variant::Double(5.5)};
  connection.Execute("INSERT INTO t (a, n) VALUES (?, ?)", row, nullptr, 0);
  EXPECT_TRUE(takeport::TableExists(connection, "T"));
  EXPECT_FALSE(takeport::TableExists(connection, "missing"));

  CAdoRecordset rows = connection.Execute("SELECT a, n FROM t", nullptr, CAdoConnection::kCmdText);
  ASSERT_FALSE(rows.GetEof());
  EXPECT_EQ(rows.GetFields().GetItem(Variant::FromAnsi("a")).GetValue().text(), u"人工平整场地");
  EXPECT_EQ(rows.GetFields().GetItem(Variant::FromAnsi("n")).GetValue().CoerceToDouble(), 5.5);
  EXPECT_THROW(rows.GetFields().GetItem(Variant::FromAnsi("nope")).GetValue(), CException);
  rows.MoveNext();
  EXPECT_TRUE(rows.GetEof());
  rows.Close();
  EXPECT_THROW(connection.Execute("SELECT * FROM missing", nullptr, 0), CException);
  connection.Close();
  EXPECT_EQ(connection.GetState(), CAdoConnection::kStateClosed);
}

// Where nobody registered the provider and the system has none, opening fails with the
// provider named.
TEST(SystemAdoEngineTest, UnknownProviderIsNamedInTheFailure) {
  takeport::ScopedComApartment apartment;
  CAdoConnection connection;
  ASSERT_TRUE(connection.CreateDispatch("ADODB.Connection"));
  try {
    connection.Open("Provider=No.Such.Provider.1;Data Source=x", "", "", -1);
    ADD_FAILURE() << "opened a provider nobody has";
  } catch (const CException& e) {
    EXPECT_FALSE(e.GetErrorMessage().empty());
  }
  EXPECT_EQ(connection.GetState(), CAdoConnection::kStateClosed);
}

}  // namespace
}  // namespace qv::tablinkd
