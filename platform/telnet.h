// Telnet on a BBS socket (RFC 854/855): commands and option negotiation are
// taken out of what the caller sends, and byte 255 is doubled on the way out.
//
// A filter between the connection and the receive queue: bytes in, bytes
// out, resumable at any byte, so a command split across two reads is still
// removed whole. The caller's terminal type (TTYPE, RFC 1091) and window size
// (NAWS, RFC 1073) are taken from the subnegotiations that carry them; any
// other subnegotiation is skipped without being stored, however long.
//
// The door only ever asks (DO TTYPE, DO NAWS) and never answers an option
// request, so negotiation cannot loop.
#pragma once

#include <cstdint>
#include <string>

#include "platform/line.h"

namespace tallowick {

class TelnetFilter {
 public:
  static constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                           SE = 240;
  static constexpr uint8_t TTYPE = 24, NAWS = 31;
  static constexpr uint8_t TypeIs = 0, TypeSend = 1;

  // What asks the terminal for its type and size: DO TTYPE, a request for the
  // first name right behind it (a terminal that agrees takes it once it has
  // agreed; one the BBS asked before has agreed already and would not agree
  // again), and DO NAWS.
  static std::string AskTerminal();
  // The request for the next name.
  static std::string AskNextName();
  // What the terminal told so far.
  const TerminalReport& Report() const { return report_; }

  // Appends to out the data bytes of what the caller sent, without commands;
  // CR NUL (the NVT form of a bare carriage return) and CR LF (the NVT end
  // of line) read as CR, also when the pair is split across two calls.
  void Input(const uint8_t* bytes, size_t size, std::string& out);

  // Appends text to out with every 255 doubled.
  static void Output(const uint8_t* bytes, size_t size, std::string& out);

 private:
  // A subnegotiation of TTYPE or NAWS is kept up to this size.
  static constexpr size_t kSubLimit = 64;
  // Names kept at most: a terminal whose list never repeats is not asked forever.
  static constexpr size_t kNameLimit = 8;

  enum class State { Data, Command, Option, Sub, SubCommand, AfterCr };
  void EndSub();
  State state_ = State::Data;
  uint8_t command_ = 0;  // WILL, WONT, DO or DONT, before its option
  std::string sub_;      // the subnegotiation so far, its option first
  bool sub_kept_ = false;
  TerminalReport report_;
};

}  // namespace tallowick
