// What the Windows backend adds: wide paths for CP936 names, the attributes Windows keeps, a
// replace that leaves no half-written file at any failing step, copies that never destroy,
// links in listings, loading by bare name, and the shared memory manager found by name (the
// tests' stand-in sits beside the test programs), and the frame and place of a form.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/code_page.h"
#include "platform/append_file.h"
#include "platform/automation.h"
#include "platform/dynamic_library.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/named_lock.h"
#include "platform/path_rules.h"
#include "platform/qv_platform.h"
#include "platform/shared_memory.h"
#include "platform/ui_backends.h"
#include "tests/support/scratch_folder.h"

namespace qv::platform {
namespace {

class Win32FilesTest : public ::testing::Test {
 protected:
  void TearDown() override { qv_fault_reset(); }
  static std::wstring Wide(const std::string& ansi) {
    const std::u16string wide = AnsiToUtf16(ansi);
    return std::wstring(wide.begin(), wide.end());
  }
  std::string Path(std::string_view utf8_name) { return JoinPath(scratch_.path(), Ansi(utf8_name)); }
  qv::testing::ScratchFolder scratch_;
};

TEST_F(Win32FilesTest, ChineseNamesReachTheFileSystemAndComeBack) {
  const std::string folder = Path("更新\\子目录");
  ASSERT_TRUE(CreateDirectories(folder));
  const std::string file = JoinPath(folder, Ansi("消息.xml"));
  WriteWholeFile(file, "<a/>");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_EQ(ReadWholeFile(file), "<a/>");
  const std::vector<DirectoryEntry> entries = ListDirectory(folder);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, Ansi("消息.xml"));
  EXPECT_EQ(entries[0].size, 4);
  // Libraries that open files themselves get UTF-8.
  EXPECT_EQ(NativePath(file).find(Ansi("消息")), std::string::npos);
  EXPECT_EQ(AnsiPath(NativePath(file)), file);
}

// In CP936 a trail byte may be 0x5C, the backslash; such a name is one component.
TEST_F(Win32FilesTest, TrailByteBackslashIsNoSeparator) {
  const std::string name = "\x81\x5C" "a.txt";
  EXPECT_EQ(FileName("C:\\d\\" + name), name);
  EXPECT_EQ(ParentPath("C:\\d\\" + name), "C:\\d");
  EXPECT_EQ(ParentPath("C:\\d\\"), "C:\\");
  EXPECT_EQ(JoinPath("C:\\d", "e.txt"), "C:\\d\\e.txt");
  EXPECT_EQ(JoinPath("C:\\d/", "e.txt"), "C:\\d/e.txt");
  const std::string file = JoinPath(scratch_.path(), name);
  WriteWholeFile(file, "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(ListDirectory(scratch_.path()).at(0).name, name);
}

TEST(Win32PathTest, AbsolutePathsAndTheCurrentFolder) {
  for (const char* path : {"C:\\a", "c:/a", "C:", "\\\\host\\share", "\\a", "/a"}) {
    EXPECT_TRUE(IsAbsolutePath(path)) << path;
  }
  for (const char* path : {"a\\b", "a", "", "\xD6\xD0\\a"}) {
    EXPECT_FALSE(IsAbsolutePath(path)) << path;
  }
  const std::string here = CurrentFolder();
  EXPECT_TRUE(IsAbsolutePath(here)) << here;
  EXPECT_TRUE(DirectoryExists(here)) << here;
}

TEST_F(Win32FilesTest, ReadOnlyAndTimesAsWindowsKeepsThem) {
  const std::string file = Path("只读.txt");
  WriteWholeFile(file, "data");
  FileAttributes a;
  ASSERT_TRUE(ReadAttributes(file, &a));
  EXPECT_FALSE(a.read_only);
  EXPECT_FALSE(a.directory);
  ASSERT_TRUE(SetReadOnly(file));
  ASSERT_TRUE(ReadAttributes(file, &a));
  EXPECT_TRUE(a.read_only);
  ASSERT_TRUE(ClearReadOnly(file));
  ASSERT_TRUE(ReadAttributes(file, &a));
  EXPECT_FALSE(a.read_only);
  ASSERT_TRUE(SetModificationTime(file, 1400000000));
  int64_t t = 0;
  ASSERT_TRUE(GetModificationTime(file, &t));
  EXPECT_EQ(t, 1400000000);
  EXPECT_EQ(FileSize(file), 4);
  EXPECT_EQ(FileSize(scratch_.path()), -1);
}

TEST_F(Win32FilesTest, ReplaceKeepsTheOldFileUntilTheNewOneIsComplete) {
  const std::string file = Path("工程.qv");
  WriteWholeFile(file, "old");
  {
    FileWriter writer(file);
    writer.Write("new bytes", 9);
    EXPECT_EQ(ReadWholeFile(file), "old");
    EXPECT_TRUE(writer.SetModificationTime(1300000000));
    writer.Commit();
  }
  EXPECT_EQ(ReadWholeFile(file), "new bytes");
  int64_t t = 0;
  ASSERT_TRUE(GetModificationTime(file, &t));
  EXPECT_EQ(t, 1300000000);
  {
    FileWriter abandoned(file);
    abandoned.Write("lost", 4);
  }
  EXPECT_EQ(ReadWholeFile(file), "new bytes");
  EXPECT_EQ(ListDirectory(scratch_.path()).size(), 1u);  // no temporary file left
  const std::string other = Path("b.txt");
  WriteWholeFile(other, "b");
  RenameFile(other, file);
  EXPECT_EQ(ReadWholeFile(file), "b");
  EXPECT_FALSE(FileExists(other));
}

// Another program reading the file (a virus scanner, an indexer, a reader of the list) holds it
// open for a moment: the replacement waits that moment out. One that keeps it open refuses the
// replacement in the end, and the old file stays whole.
TEST_F(Win32FilesTest, ReplacementWaitsForAReaderThatHoldsTheFileForAMoment) {
  using namespace std::chrono_literals;
  const std::string file = Path("消息.xml");
  for (const bool let_go : {true, false}) {
    SCOPED_TRACE(let_go);
    WriteWholeFile(file, "old");
    auto reader = std::make_unique<FileReader>(file);
    std::thread release;
    if (let_go) {
      release = std::thread([&reader] {
        std::this_thread::sleep_for(300ms);
        reader.reset();
      });
    }
    if (let_go) {
      EXPECT_NO_THROW(WriteWholeFile(file, "new"));
      release.join();
    } else {
      EXPECT_THROW(WriteWholeFile(file, "new"), OsError);
      reader.reset();
    }
    EXPECT_EQ(ReadWholeFile(file), let_go ? "new" : "old");
    EXPECT_EQ(ListDirectory(scratch_.path()).size(), 1u);  // no temporary file left
  }
}

TEST_F(Win32FilesTest, StreamsReadAtOffsetsWithoutMovingAndCreateOnlyNewFiles) {
  const std::string file = Path("流.bin");
  WriteWholeFile(file, "0123456789");
  FileReader reader(file);
  EXPECT_EQ(reader.size(), 10);
  char buffer[4] = {};
  EXPECT_EQ(reader.ReadAt(6, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(reader.ReadAt(10, buffer, 4), 0u);
  EXPECT_EQ(reader.Read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "012");
  EXPECT_EQ(FileWriter::TryCreateNew(file), nullptr);
  WriteAt(file, 2, "ab");
  EXPECT_EQ(ReadWholeFile(file), "01ab456789");
  EXPECT_THROW(FileReader(Path("缺少.bin")), OsError);
  EXPECT_THROW(FileReader(scratch_.path()), OsError);
}

// Every point where a replacement can fail leaves the old file whole and no temporary file.
TEST_F(Win32FilesTest, ReplacementFailingAtAnyStepKeepsTheOldFile) {
  const std::string file = Path("设置.ini");
  WriteWholeFile(file, "old");
  for (const char* op : {"create", "write", "sync", "rename"}) {
    ASSERT_EQ(qv_fault_arm(op, 1, ENOSPC), 0);
    EXPECT_THROW(WriteWholeFile(file, "new"), OsError) << op;
    EXPECT_EQ(qv_fault_fired(), 1) << op;
    EXPECT_EQ(ReadWholeFile(file), "old") << op;
    EXPECT_EQ(ListDirectory(scratch_.path()).size(), 1u) << op;
  }
  qv_fault_reset();
  WriteWholeFile(file, "new");
  EXPECT_EQ(qv_fault_count("sync"), 1);
  EXPECT_EQ(qv_fault_count("rename"), 1);
  EXPECT_EQ(ReadWholeFile(file), "new");
}

TEST_F(Win32FilesTest, ReadOnlyTargetsAreRefusedAndHiddenOnesStayHidden) {
  const std::string file = Path("只读.txt");
  const std::string source = Path("源.txt");
  WriteWholeFile(file, "kept");
  WriteWholeFile(source, "source");
  ASSERT_TRUE(SetReadOnly(file));
  try {
    WriteWholeFile(file, "lost");
    ADD_FAILURE() << "replaced a read-only file";
  } catch (const OsError& e) {
    EXPECT_EQ(e.code(), ERROR_ACCESS_DENIED);
  }
  EXPECT_FALSE(CopyFileBytes(source, file, false));
  EXPECT_EQ(ReadWholeFile(file), "kept");
  ASSERT_TRUE(ClearReadOnly(file));
  ASSERT_TRUE(::SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(CopyFileBytes(source, file, false));
  FileAttributes a;
  ASSERT_TRUE(ReadAttributes(file, &a));
  EXPECT_TRUE(a.hidden);
  EXPECT_EQ(ReadWholeFile(file), "source");
}

// Names that differ in case are one file here: a copy onto the source by another spelling is
// refused instead of emptying it.
TEST_F(Win32FilesTest, CopiesNeverDestroyTheSourceOrAnExistingTarget) {
  EXPECT_FALSE(NamesTellCaseApart());
  EXPECT_TRUE(ColonIsPathSyntax());
  const std::string source = Path("a.txt");
  WriteWholeFile(source, "precious");
  EXPECT_FALSE(CopyFileBytes(source, Path("A.TXT"), false));
  EXPECT_FALSE(CopyFileBytes(source, Path("A.TXT"), true));
  EXPECT_EQ(ReadWholeFile(source), "precious");
  const std::string target = Path("b.txt");
  WriteWholeFile(target, "other");
  EXPECT_FALSE(CopyFileBytes(source, target, true));
  EXPECT_EQ(ReadWholeFile(target), "other");
  ASSERT_EQ(qv_fault_arm("write", 1, EIO), 0);
  EXPECT_FALSE(CopyFileBytes(source, target, false));
  EXPECT_EQ(ReadWholeFile(target), "other");
  EXPECT_TRUE(CopyFileBytes(source, target, false));
  EXPECT_EQ(ReadWholeFile(target), "precious");
  EXPECT_EQ(ListDirectory(scratch_.path()).size(), 2u);
}

TEST_F(Win32FilesTest, WritableFolderProbeLeavesNothing) {
  EXPECT_TRUE(FolderIsWritable(scratch_.path()));
  EXPECT_FALSE(FolderIsWritable(Path("缺少")));
  WriteWholeFile(Path("f.txt"), "x");
  EXPECT_FALSE(FolderIsWritable(Path("f.txt")));
  EXPECT_EQ(ListDirectory(scratch_.path()).size(), 1u);
}

TEST_F(Win32FilesTest, AppendingNeverCreatesTheFile) {
  const std::string log = Path("日志.log");
  EXPECT_FALSE(AppendToExistingFile(log, "lost"));
  EXPECT_FALSE(FileExists(log));
  WriteWholeFile(log, "a");
  EXPECT_TRUE(AppendToExistingFile(log, "b"));
  EXPECT_TRUE(AppendToExistingFile(log, "c"));
  EXPECT_EQ(ReadWholeFile(log), "abc");
  EXPECT_FALSE(AppendToExistingFile(scratch_.path(), "x"));
}

// A link in a listing describes what it leads to; one that leads nowhere is left out.
TEST_F(Win32FilesTest, ListedLinksDescribeTheirTargets) {
  const std::string folder = Path("目录");
  ASSERT_TRUE(CreateDirectories(folder));
  WriteWholeFile(JoinPath(folder, "f.txt"), "12345");
  const std::string listing = Path("列表");
  ASSERT_TRUE(CreateDirectories(listing));
  const std::string to_folder = JoinPath(listing, "to_folder");
  const std::string to_file = JoinPath(listing, "to_file");
  const std::string dangling = JoinPath(listing, "dangling");
  if (!::CreateSymbolicLinkW(Wide(to_folder).c_str(), Wide(folder).c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY) ||
      !::CreateSymbolicLinkW(Wide(to_file).c_str(), Wide(JoinPath(folder, "f.txt")).c_str(), 0) ||
      !::CreateSymbolicLinkW(Wide(dangling).c_str(), Wide(Path("nothing")).c_str(), 0) ||
      !FileExists(to_file)) {
    // Some systems refuse links to a process without the right, and Wine reports them made
    // without making them.
    GTEST_SKIP() << "this system makes no working symbolic links for this process";
  }
  const std::vector<DirectoryEntry> entries = ListDirectory(listing);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "to_file");
  EXPECT_TRUE(entries[0].link);
  EXPECT_FALSE(entries[0].directory);
  EXPECT_EQ(entries[0].size, 5);
  EXPECT_EQ(entries[1].name, "to_folder");
  EXPECT_TRUE(entries[1].link);
  EXPECT_TRUE(entries[1].directory);
  EXPECT_THROW(WriteWholeFile(to_file, "x"), OsError);
  EXPECT_EQ(ReadWholeFile(JoinPath(folder, "f.txt")), "12345");
  EXPECT_TRUE(DeleteTree(listing));
  EXPECT_EQ(ReadWholeFile(JoinPath(folder, "f.txt")), "12345");
}

TEST(Win32NamedLockTest, OneHolderAtATimeAndProbingTakesNothing) {
  const std::string name = "qv-test-" + std::to_string(::GetCurrentProcessId());
  EXPECT_FALSE(NamedLockHeld(name));
  auto lock = AcquireNamedLock(name);
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(NamedLockHeld(name));
  EXPECT_EQ(AcquireNamedLock(name), nullptr);
  EXPECT_TRUE(NamedLockHeld(name));
  lock.reset();
  EXPECT_FALSE(NamedLockHeld(name));
  EXPECT_NE(AcquireNamedLock(name), nullptr);
  EXPECT_THROW(AcquireNamedLock("bad\\name"), OsError);
}

// Another program's mutex, created under its bare name as a program does that knows nothing of
// this layer, is the lock of that name.
TEST(Win32NamedLockTest, AMutexOfTheBareNameIsTheLock) {
  const std::string name = "qv_host_" + std::to_string(::GetCurrentProcessId());
  const std::wstring wide(name.begin(), name.end());
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, wide.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(NamedLockHeld(name));
  EXPECT_EQ(AcquireNamedLock(name), nullptr);
  ::CloseHandle(mutex);
  EXPECT_FALSE(NamedLockHeld(name));
}

TEST(Win32LoaderTest, LoadsByBareNameAndFindsExports) {
  EXPECT_EQ(LibraryFileName("Packwell"), "Packwell.dll");
  EXPECT_EQ(LibraryFileName("Packwell.DLL"), "Packwell.DLL");
  std::string error;
  auto library = LoadDynamicLibrary("borlndmm", &error);
  ASSERT_NE(library, nullptr) << error;
  EXPECT_NE(library->Symbol("GetMemory"), nullptr);
  EXPECT_EQ(library->Symbol("NoSuchExport"), nullptr);
  EXPECT_EQ(LoadDynamicLibrary("NoSuchLibrary", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// Late binding by name: arguments in order, properties read and set, and refused calls.
TEST(Win32AutomationTest, CallsReachTheObjectByName) {
  AutomationApartment apartment;
  std::string error;
  EXPECT_EQ(CreateAutomationObject("No.Such.Class", &error), nullptr);
  EXPECT_NE(error.find("No.Such.Class"), std::string::npos);
  auto dictionary = CreateAutomationObject("Scripting.Dictionary", &error);
  if (!dictionary) GTEST_SKIP() << "no dictionary class on this system: " << error;
  dictionary->Put("CompareMode", AutomationValue::Int32(1));
  EXPECT_EQ(dictionary->Get("CompareMode").integer, 1);
  const AutomationValue add[] = {AutomationValue::Text(u"键"), AutomationValue::Int32(42)};
  dictionary->Call("Add", add);
  EXPECT_EQ(dictionary->Get("Count").integer, 1);
  const AutomationValue item = dictionary->Call("Item", std::span(add, 1));
  EXPECT_EQ(item.vt, AutomationValue::kI4);
  EXPECT_EQ(item.integer, 42);
  EXPECT_THROW(dictionary->Call("Add", add), AutomationError);
  EXPECT_THROW(dictionary->Get("NoSuchMember"), AutomationError);
  const AutomationValue exists = dictionary->Call("Exists", std::span(add, 1));
  EXPECT_EQ(exists.vt, AutomationValue::kBool);
  EXPECT_NE(exists.integer, 0);
}

TEST(Win32SharedMemoryTest, BlocksComeFromTheManagerLoadedByName) {
  ASSERT_TRUE(SharedMemoryAvailable());
  auto* block = static_cast<char*>(SharedAllocate(16));
  std::memcpy(block, "0123456789abcdef", 16);
  block = static_cast<char*>(SharedReallocate(block, 1 << 20));
  EXPECT_EQ(std::string(block, 16), "0123456789abcdef");
  SharedFree(block);
  SharedFree(nullptr);
}

// A form that asks for a dialog's frame and to be centred: no resizing frame, no icon, the client
// area it was given, and its middle in the middle of the work area when it is shown.
// A form of the Windows backend and its window (null when no window can be made here).
struct TestForm {
  std::unique_ptr<ui::Window> form;
  HWND hwnd;
};
TestForm NewTestForm(ui::Service& service) {
  TestForm made{service.NewWindow("TDlgTest"), nullptr};
  made.form->Set("", "Caption", "form under test");
  made.hwnd = ::FindWindowW(L"QvComponentForm", L"form under test");
  return made;
}
constexpr const char* kNoDisplay = "no window can be made here (no display)";

TEST(Win32FormTest, DialogFrameAndCentredPlace) {
  const std::unique_ptr<ui::Service> service = ui::MakeGraphicalUi();
  ASSERT_NE(service, nullptr);
  const auto [form, hwnd] = NewTestForm(*service);
  if (hwnd == nullptr) GTEST_SKIP() << kNoDisplay;
  form->Set("", "ClientWidth", "249");
  form->Set("", "ClientHeight", "118");
  form->Set("", "BorderStyle", "bsDialog");
  form->Set("", "Position", "poScreenCenter");
  form->Show();
  const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX), 0);
  EXPECT_NE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);
  RECT client;
  ASSERT_TRUE(::GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right - client.left, 249);
  EXPECT_EQ(client.bottom - client.top, 118);
  RECT frame;
  ASSERT_TRUE(::GetWindowRect(hwnd, &frame));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor));
  EXPECT_NEAR((frame.left + frame.right) / 2.0,
              (monitor.rcWork.left + monitor.rcWork.right) / 2.0, 1.0);
  EXPECT_NEAR((frame.top + frame.bottom) / 2.0,
              (monitor.rcWork.top + monitor.rcWork.bottom) / 2.0, 1.0);
  form->Hide();
}

// The question form shown modally: the button pressed gives its modal result, the close box
// none, and the check box's state comes back with the answer. Another thread plays the user,
// as the window's messages would arrive.
TEST(Win32FormTest, QuestionFormsAnswerWithTheButtonAndTheBox) {
  const std::unique_ptr<ui::Service> service = ui::MakeGraphicalUi();
  ASSERT_NE(service, nullptr);
  struct Case {
    const char* name;
    bool tick;
    const wchar_t* button;  // null: the close box
    ui::Answer answer;
  } cases[] = {
      {"yes with the box ticked", true, L"Yes", ui::Answer::kYes},
      {"no", false, L"No", ui::Answer::kNo},
      {"the close box", true, nullptr, ui::Answer::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [form, hwnd] = NewTestForm(*service);
    if (hwnd == nullptr) GTEST_SKIP() << kNoDisplay;
    form->Set("BitBtn1", "Caption", "Yes");
    form->Set("BitBtn1", "ModalResult", "6");
    form->Set("BitBtn2", "Caption", "No");
    form->Set("BitBtn2", "ModalResult", "7");
    form->Set("CheckBox1", "Caption", "Keep");
    for (const char* control : {"BitBtn1", "BitBtn2", "CheckBox1"}) {
      form->Set(control, "Visible", "1");
    }
    std::thread user([&] {
      while (!::IsWindowVisible(hwnd)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (c.tick) {
        const HWND box = ::FindWindowExW(hwnd, nullptr, L"BUTTON", L"Keep");
        ::SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
      }
      if (c.button == nullptr) {
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
      } else {
        const HWND button = ::FindWindowExW(hwnd, nullptr, L"BUTTON", c.button);
        ::PostMessageW(hwnd, WM_COMMAND,
                       MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
      }
    });
    ui::QuestionRequest request;
    request.form = form.get();
    request.check_box_control = "CheckBox1";
    const ui::QuestionReply reply = service->AskQuestion(request);
    user.join();
    EXPECT_EQ(reply.answer, c.answer);
    EXPECT_EQ(reply.checked, c.tick);
    EXPECT_FALSE(::IsWindowVisible(hwnd));  // hidden again once answered
  }
}

}  // namespace
}  // namespace qv::platform
