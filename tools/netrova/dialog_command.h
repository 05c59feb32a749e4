// `netrova dialog` (Windows): the "Tracker Connection" dialog, as a host shows it.
#pragma once

namespace netrova {

int RunDialogCommand(int argc, char** argv); // arguments after "dialog"

} // namespace netrova
