// What every door the tests start inherits.
#include <cstdlib>

namespace {

// Many doors run at once in the tests, most of them as node 1: they do not
// publish their nodes for the sysop's viewers, which would meet on one
// socket. The tests of publishing turn it on for the doors they start, each
// in a run directory of its own.
const bool kNodesUnpublished = [] {
  setenv("TALLOWICK_MONITOR", "0", 1);
  return true;
}();

}  // namespace
