// Filled in with the menus, input fields, file display and terminal probes.
#include <gtest/gtest.h>
