// Small descriptor helpers of the host.
#pragma once

#include <string_view>

namespace tallowick {

// Writes all bytes, waiting for a non-blocking descriptor to take more; gives
// up on an error, or when it takes nothing for a second (a terminal nobody
// reads must not stop the door).
void WriteFully(int fd, std::string_view bytes);

}  // namespace tallowick
