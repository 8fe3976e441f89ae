// What the file system's names allow: whether two names that differ only in the case of their
// letters name two files, and whether a colon inside a name has a meaning of its own (a drive
// or a stream) or is a plain character.
#pragma once

namespace qv::platform {

// True when "a.txt" and "A.txt" can be two files of one folder.
bool NamesTellCaseApart();

// True when a colon in a path names a drive or a stream, so that a name from outside holding
// one could reach another place than the folder it is written to.
bool ColonIsPathSyntax();

}  // namespace qv::platform
