// `netrova watch`: discovery rounds until stopped, and what changed between
// them: a live table on a terminal, JSON lines otherwise.
#pragma once

namespace netrova {

int RunWatchCommand(int argc, char** argv); // arguments after "watch"

} // namespace netrova
