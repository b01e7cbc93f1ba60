// tallowick-sysop web: every running node's screen, live, in a browser.
#pragma once

#include <string>

namespace tallowick {

// Serves the page on 127.0.0.1 at the port (0 picks one) until interrupted;
// prints the page's address with its token first. With control the page may
// type on a node as an attached console does. The exit code.
int ServeWeb(const std::string& run_dir, int port, bool control);

}  // namespace tallowick
