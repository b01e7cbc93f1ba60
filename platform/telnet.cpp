#include "platform/telnet.h"

namespace tallowick {

void TelnetFilter::Input(const uint8_t* bytes, size_t size, std::string& out) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = bytes[i];
    switch (state_) {
      case State::AfterCr:
        state_ = State::Data;
        // CR NUL is CR, and so is CR LF, the end of a line a client sends
        // outside binary mode: Enter is one key either way.
        if (b == 0 || b == '\n') break;
        [[fallthrough]];
      case State::Data:
        if (b == IAC) {
          state_ = State::Command;
        } else {
          out += static_cast<char>(b);
          if (b == '\r') state_ = State::AfterCr;
        }
        break;
      case State::Command:
        if (b == IAC) {  // IAC IAC is a data byte 255
          out += static_cast<char>(b);
          state_ = State::Data;
        } else if (b >= WILL && b <= DONT) {
          state_ = State::Option;
        } else if (b == SB) {
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // a two-byte command: NOP, AYT, GA ...
        }
        break;
      case State::Option:
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == IAC) state_ = State::SubCommand;
        break;
      case State::SubCommand:
        state_ = b == SE ? State::Data : State::Sub;
        break;
    }
  }
}

void TelnetFilter::Output(const uint8_t* bytes, size_t size, std::string& out) {
  for (size_t i = 0; i < size; ++i) {
    out += static_cast<char>(bytes[i]);
    if (bytes[i] == IAC) out += static_cast<char>(IAC);
  }
}

}  // namespace tallowick
