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
          command_ = b;
          state_ = State::Option;
        } else if (b == SB) {
          sub_.clear();
          sub_kept_ = true;
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // a two-byte command: NOP, AYT, GA ...
        }
        break;
      case State::Option:
        if (command_ == WONT && b == TTYPE) report_.TypeRefused = true;
        if (command_ == WONT && b == NAWS) report_.SizeRefused = true;
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == IAC) {
          state_ = State::SubCommand;
        } else if (sub_kept_) {
          // Only the options the door asked about are kept; the first byte
          // names the option.
          sub_ += static_cast<char>(b);
          if ((sub_.size() == 1 && b != TTYPE && b != NAWS) || sub_.size() > kSubLimit) {
            sub_kept_ = false;
            sub_.clear();
          }
        }
        break;
      case State::SubCommand:
        if (b == SE) {
          EndSub();
          state_ = State::Data;
        } else {
          // IAC IAC is a data byte 255 inside a subnegotiation (a window 255
          // wide); anything else after IAC is not ours to read.
          if (b == IAC && sub_kept_) sub_ += static_cast<char>(b);
          state_ = State::Sub;
        }
        break;
    }
  }
}

void TelnetFilter::EndSub() {
  if (!sub_kept_ || sub_.empty()) return;
  const auto byte = [this](size_t i) { return static_cast<uint8_t>(sub_[i]); };
  if (byte(0) == TTYPE && sub_.size() >= 2 && byte(1) == TypeIs) {
    if (report_.Names.size() < kNameLimit) report_.Names.push_back(sub_.substr(2));
  } else if (byte(0) == NAWS && sub_.size() == 5) {
    report_.Columns = byte(1) << 8 | byte(2);
    report_.Rows = byte(3) << 8 | byte(4);
  }
  sub_.clear();
}

std::string TelnetFilter::AskTerminal() {
  return {static_cast<char>(IAC), static_cast<char>(DO), static_cast<char>(TTYPE),
          static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(TTYPE),
          static_cast<char>(TypeSend), static_cast<char>(IAC), static_cast<char>(SE),
          static_cast<char>(IAC), static_cast<char>(DO), static_cast<char>(NAWS)};
}

std::string TelnetFilter::AskNextName() {
  return {static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(TTYPE),
          static_cast<char>(TypeSend), static_cast<char>(IAC), static_cast<char>(SE)};
}

void TelnetFilter::Output(const uint8_t* bytes, size_t size, std::string& out) {
  for (size_t i = 0; i < size; ++i) {
    out += static_cast<char>(bytes[i]);
    if (bytes[i] == IAC) out += static_cast<char>(IAC);
  }
}

}  // namespace tallowick
