// Telnet on a BBS socket (RFC 854/855): commands and option negotiation are
// taken out of what the caller sends, and byte 255 is doubled on the way out.
//
// A filter between the connection and the receive queue: bytes in, bytes
// out, resumable at any byte, so a command split across two reads is still
// removed whole. Subnegotiation is skipped without being stored, however long.
#pragma once

#include <cstdint>
#include <string>

namespace tallowick {

class TelnetFilter {
 public:
  static constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                           SE = 240;

  // Appends to out the data bytes of what the caller sent, without commands;
  // CR NUL (the NVT form of a bare carriage return) and CR LF (the NVT end
  // of line) read as CR, also when the pair is split across two calls.
  void Input(const uint8_t* bytes, size_t size, std::string& out);

  // Appends text to out with every 255 doubled.
  static void Output(const uint8_t* bytes, size_t size, std::string& out);

 private:
  enum class State { Data, Command, Option, Sub, SubCommand, AfterCr };
  State state_ = State::Data;
};

}  // namespace tallowick
