/*
 * Writes a whole buffer to a descriptor, retrying interrupted writes and waiting up to a second
 * for room each time a non-blocking descriptor is full.
 */
#include "platform/host_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace tallowick {

void WriteFully(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p = {fd, POLLOUT, 0};
      // A timeout or a failed poll drops the rest unwritten.
      if (poll(&p, 1, 1000) <= 0) return;
    } else {
      return;
    }
  }
}

}  // namespace tallowick
