// Whether standard error is a terminal: progress is shown only there.
#pragma once

bool StandardErrorIsTerminal();
