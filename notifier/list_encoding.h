// The code page of the message lists for libxml2. The lists declare GB2312, but the texts they
// carry are the system's ANSI code page (CP936), a superset of it: reading and writing "GB2312"
// as CP936 keeps every character of that code page instead of failing on the ones GB2312 lacks.
// The conversion is a libxml2 encoding handler over the platform's code-page functions, so it
// is the same wherever the program runs, with or without an iconv beside libxml2.
#pragma once

namespace qv::notifier {

// Registers the handler for "GB2312" (and its wider names "GBK" and "CP936") with libxml2,
// once per process; later calls do nothing. Call before parsing or saving a list.
void RegisterListEncoding();

}  // namespace qv::notifier
