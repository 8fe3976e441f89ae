/*
 * Keeps a per-thread count of live ScopedComApartment objects: each constructor adds one and each
 * destructor takes one away.
 */
#include "takeport/com_apartment.h"

namespace qv::takeport {
namespace {
thread_local int g_depth = 0;
}  // namespace

ScopedComApartment::ScopedComApartment() { ++g_depth; }
ScopedComApartment::~ScopedComApartment() { --g_depth; }
int ComApartmentDepth() { return g_depth; }

}  // namespace qv::takeport
