// Links met by listings, tree deletion and identity checks.
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/confined_folder.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "tests/support/scratch_folder.h"

namespace qv::platform {
namespace {

class FileLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `tree` is what gets deleted; `outside` must survive every deletion of it.
    ASSERT_TRUE(CreateDirectories(dir_ / "tree/sub"));
    ASSERT_TRUE(CreateDirectories(dir_ / "outside/inner"));
    WriteWholeFile(dir_ / "tree/sub/own.txt", "own");
    WriteWholeFile(dir_ / "outside/keep.txt", "keep");
    WriteWholeFile(dir_ / "outside/inner/deep.txt", "deep");
  }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (dir_ / name).c_str()), 0) << name;
  }
  void ExpectOutsideIntact() {
    EXPECT_EQ(ReadWholeFile(dir_ / "outside/keep.txt"), "keep");
    EXPECT_EQ(ReadWholeFile(dir_ / "outside/inner/deep.txt"), "deep");
  }
  qv::testing::ScratchFolder dir_;
};

TEST_F(FileLinksTest, DeleteTreeRemovesLinksWithoutFollowingThem) {
  Link(dir_ / "outside", "tree/to_folder");          // absolute link to a folder
  Link("../../outside/inner", "tree/sub/relative");  // relative link to a folder
  Link(dir_ / "outside/keep.txt", "tree/to_file");
  Link(dir_ / "nothing/here", "tree/dangling");
  Link(dir_ / "tree", "tree/sub/loop");  // a loop back to the tree's own top

  EXPECT_TRUE(DeleteTree(dir_ / "tree"));
  EXPECT_FALSE(DirectoryExists(dir_ / "tree"));
  EXPECT_FALSE(IsSymbolicLink(dir_ / "tree"));
  ExpectOutsideIntact();
}

TEST_F(FileLinksTest, DeleteTreeGivenALinkRemovesOnlyTheLink) {
  Link(dir_ / "outside", "link_to_folder");
  Link(dir_ / "outside/keep.txt", "link_to_file");
  Link(dir_ / "nothing", "dangling");
  for (const char* name : {"link_to_folder", "link_to_file", "dangling"}) {
    EXPECT_TRUE(DeleteTree(dir_ / name)) << name;
    EXPECT_FALSE(IsSymbolicLink(dir_ / name)) << name;
  }
  ExpectOutsideIntact();
  EXPECT_TRUE(DeleteTree(dir_ / "never/was"));  // nothing there: gone already
}

TEST_F(FileLinksTest, ListingReportsLinksAsLinks) {
  Link(dir_ / "outside", "tree/folder_link");
  Link(dir_ / "outside/keep.txt", "tree/file_link");
  Link(dir_ / "nothing", "tree/dangling");

  const std::vector<DirectoryEntry> entries = ListDirectory(dir_ / "tree");
  struct Expected {
    const char* name;
    bool directory;
    bool link;
    int64_t size;
  };
  const Expected expected[] = {
      // the dangling link leads nowhere and is left out
      {"file_link", false, true, 4},
      {"folder_link", true, true, 0},
      {"sub", true, false, 0},
  };
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].directory, expected[i].directory) << expected[i].name;
    EXPECT_EQ(entries[i].link, expected[i].link) << expected[i].name;
    EXPECT_EQ(entries[i].size, expected[i].size) << expected[i].name;
  }
  EXPECT_TRUE(IsSymbolicLink(dir_ / "tree/dangling"));
  EXPECT_FALSE(IsSymbolicLink(dir_ / "tree/sub"));
  EXPECT_FALSE(IsSymbolicLink(dir_ / "tree/missing"));
}

TEST_F(FileLinksTest, IdentityFollowsEveryPathToOneFile) {
  const std::string file = dir_ / "outside/keep.txt";
  Link(file, "file_link");
  Link(dir_ / "outside", "folder_link");
  ASSERT_EQ(::link(file.c_str(), (dir_ / "hard_link").c_str()), 0);

  // Every one of these leads to `file`.
  for (const std::string& other :
       {file, dir_ / "outside/./keep.txt", dir_ / "outside/inner/../keep.txt",
        dir_ / "file_link", dir_ / "folder_link/keep.txt", dir_ / "hard_link"}) {
    EXPECT_TRUE(SameFile(file, other)) << other;
  }
  // None of these does.
  for (const std::string& other :
       {dir_ / "outside/inner/deep.txt", dir_ / "outside", dir_ / "missing"}) {
    EXPECT_FALSE(SameFile(file, other)) << other;
  }
  EXPECT_TRUE(SameFile(dir_ / "outside", dir_ / "folder_link"));
  EXPECT_FALSE(SameFile(dir_ / "missing", dir_ / "missing"));

  FileIdentity a, b;
  ASSERT_TRUE(GetFileIdentity(file, &a));
  ASSERT_TRUE(GetFileIdentity(dir_ / "outside/inner/deep.txt", &b));
  EXPECT_NE(a, b);
  EXPECT_FALSE(GetFileIdentity(dir_ / "missing", &b));
}

// A confined folder makes and enters its subfolders and refuses a link on the way, at any
// level; a file written in it goes under a temporary name of that folder and takes its own
// name at the commit, never through a link.
TEST_F(FileLinksTest, AConfinedFolderNeverGoesThroughALink) {
  Link(dir_ / "outside", "tree/to_folder");
  Link("../outside/inner", "tree/sub/relative");
  Link(dir_ / "outside/keep.txt", "tree/sub/to_file");
  const ConfinedFolder tree(dir_ / "tree");
  try {
    (void)tree.Enter("to_folder");
    ADD_FAILURE() << "a link entered";
  } catch (const OsError& e) {
    EXPECT_EQ(e.code(), ELOOP) << e.what();
  }
  const ConfinedFolder sub = tree.Enter("sub");
  EXPECT_THROW((void)sub.Enter("relative"), OsError);
  EXPECT_THROW((void)sub.Enter("own.txt"), OsError);  // a file, not a folder
  EXPECT_EQ(sub.Look("own.txt"), ConfinedFolder::Kind::kFile);
  EXPECT_EQ(sub.Look("relative"), ConfinedFolder::Kind::kLink);
  EXPECT_EQ(sub.Look("to_file"), ConfinedFolder::Kind::kLink);
  EXPECT_EQ(sub.Look("none"), ConfinedFolder::Kind::kNone);
  EXPECT_EQ(tree.Look("sub"), ConfinedFolder::Kind::kFolder);

  // Made where missing, and written under another name until the commit.
  const ConfinedFolder made = sub.Enter("made").Enter("deeper");
  {
    FileWriter writer(made, "new.txt", FileWriter::Target::kNewName);
    writer.Write("new", 3);
    EXPECT_TRUE(ListDirectory(dir_ / "tree/sub/made/deeper").size() == 1);
    EXPECT_FALSE(FileExists(dir_ / "tree/sub/made/deeper/new.txt"));
    writer.Commit();
  }
  EXPECT_EQ(ReadWholeFile(dir_ / "tree/sub/made/deeper/new.txt"), "new");
  {
    FileWriter writer(made, "gone.txt", FileWriter::Target::kNewName);
    writer.Write("part", 4);
  }  // not committed: nothing is left
  EXPECT_EQ(ListDirectory(dir_ / "tree/sub/made/deeper").size(), 1u);
  // A new name that something took meanwhile, and a link at the name, are refused.
  FileWriter late(sub, "own.txt", FileWriter::Target::kNewName);
  late.Write("late", 4);
  EXPECT_THROW(late.Commit(), OsError);
  EXPECT_THROW(FileWriter(sub, "to_file", FileWriter::Target::kReplace), OsError);
  EXPECT_FALSE(sub.ClearReadOnly("to_file"));
  EXPECT_TRUE(sub.SetReadOnly("own.txt") && sub.ClearReadOnly("own.txt"));
  ExpectOutsideIntact();
  EXPECT_EQ(ReadWholeFile(dir_ / "tree/sub/own.txt"), "own");
}

}  // namespace
}  // namespace qv::platform
