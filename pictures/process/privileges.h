// What the decoding process gives up before it confines itself: root, every capability, and
// the room to start more threads than its libraries need. Each runs once, while the process
// has a single thread, before the system call filter is loaded; in this order.
#pragma once

namespace loader {

// A decoder started as root becomes the unprivileged "nobody", its bounding set emptied first
// while it still may: root's processes are never held to a count of processes, and root may
// do nearly anything else. Nothing for any other user.
void leaveRoot();

// Holds the process to `most` threads, the first one included: it moves into a user
// namespace of its own, where the kernel's count of a user's processes counts its threads
// alone, and sets that count's limit; a thread past it is refused. False where the system
// allows no user namespace (the game's watch still ends a decoder past the bound).
bool boundThreads(int most);

// Drops every capability: the bounding set, so that nothing can get one back, and the
// ambient, inheritable, permitted and effective ones. Harmless where there are none.
void dropCapabilities();

}  // namespace loader
