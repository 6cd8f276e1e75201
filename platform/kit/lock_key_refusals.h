// The keys that no backend lets stand in for a lock key, under the names a user may give them
// (the PC's, SDL's, X's): the programs need them as they are, or the window takes them.
#pragma once

#include <string>
#include <string_view>

// Why name, given to --lock-keys, cannot stand in for a lock key: one line naming the key the
// user meant and what it is for. Empty for a name that is none of these keys (which the
// backend then looks up itself). Names compare without case, spaces, '_' or '-'.
std::string WhyNotAStandIn(std::string_view name);
