// netrova apply: a site plan in one run.
#pragma once

namespace netrova {

int RunApplyCommand(int argc, char** argv);

} // namespace netrova
