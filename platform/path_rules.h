// What the file system's names allow: whether two names that differ only in the case of their
// letters name two files, and whether a colon inside a name has a meaning of its own (a drive
// or a stream) or is a plain character.
#pragma once

#include <string_view>

namespace qv::platform {

// True when "a.txt" and "A.txt" can be two files of one folder.
bool NamesTellCaseApart();

// True when a colon in a path names a drive or a stream, so that a name from outside holding
// one could reach another place than the folder it is written to.
bool ColonIsPathSyntax();

// True when the ANSI text can be the name of a file or folder (one component): it has a form
// on this system, within the length a name may take, without a character the system refuses
// in names. A name that passes can still be refused for other reasons (rights, a full disk).
bool CanNameFile(std::string_view name);

}  // namespace qv::platform
