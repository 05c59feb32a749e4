// netrova serve: the site on a local web page.
#pragma once

namespace netrova::serve {

int RunServeCommand(int argc, char** argv);

} // namespace netrova::serve
