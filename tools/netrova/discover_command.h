// `netrova discover`: one timed discovery through the library, one row per tracker.
#pragma once

int RunDiscoverCommand(int argc, char** argv); // arguments after the word "discover"
