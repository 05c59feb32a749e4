// What a process that forks needs of code with threads and locks: the
// handlers run around fork() (POSIX only; Windows has no fork).
#pragma once

namespace netrova::platform {

// Registers, for the life of the process, `prepare` to run in the forking
// thread just before fork(), `parent` in the parent and `child` in the child
// just after it. The child has only the thread that forked: `prepare` takes
// the locks that `child` must find free, and both `parent` and `child` give
// them back. The platform's events are made ready for fork before the first
// registration, so that every `prepare` runs while they still work and every
// `child` after they have been renewed. Does nothing where there is no fork.
void AtFork(void (*prepare)(), void (*parent)(), void (*child)());

} // namespace netrova::platform
