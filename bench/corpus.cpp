#include "bench/corpus.h"

#include <random>

namespace tallowick::bench {
namespace {

// PC colour order to the ANSI colour numbers of SGR 30-37 and 40-47.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The block and shade characters of code page 437 that block art is made of.
constexpr uint8_t kBlocks[] = {0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xB0, 0xB1, 0xB2, ' '};
// Lines are 79 cells wide: a line that ends in the last column wraps at once
// on a PC screen and only at the next character on a VT100, and the pictures
// should draw the same on both.
constexpr int kWidth = 79;

const char* const kWords[] = {"the",    "door",   "caller", "sysop",  "board",  "message", "file",
                              "area",   "games",  "of",     "a",      "night",  "modem",   "line",
                              "welcome", "to",    "our",    "system", "please", "enter",   "your",
                              "name",   "and",    "time",   "left",   "today",  "is",      "fine"};

// The steps, one maker each.
Step AttrStep(uint8_t attr) {
  Step s;
  s.What = Step::Kind::Attr;
  s.Attr = attr;
  return s;
}
Step TextStep(std::string bytes) {
  Step s;
  s.What = Step::Kind::Text;
  s.Bytes = std::move(bytes);
  return s;
}
Step RunStep(uint8_t character, int count) {
  Step s;
  s.What = Step::Kind::Run;
  s.Char = character;
  s.Count = count;
  return s;
}
Step MoveStep(int row, int column) {
  Step s;
  s.What = Step::Kind::Move;
  s.Row = row;
  s.Col = column;
  return s;
}
Step NewlineStep() {
  Step s;
  s.What = Step::Kind::Newline;
  return s;
}

class Builder {
 public:
  explicit Builder(uint32_t seed) : random_(seed) {}

  int Below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

  // An attribute as block art uses them: any background, often bright.
  uint8_t ArtAttr() {
    int fg = Below(16), bg = Below(8);
    if (fg == bg) fg = (fg + 7) % 16;
    return static_cast<uint8_t>(bg << 4 | fg);
  }

  std::string Word() { return kWords[Below(static_cast<int>(std::size(kWords)))]; }

 private:
  std::mt19937 random_;
};

void ColourLine(Builder& b, std::vector<Step>& steps) {
  int cells = 0;
  while (cells < kWidth) {
    steps.push_back(AttrStep(b.ArtAttr()));
    int left = kWidth - cells;
    if (b.Below(4) == 0) {
      int count = std::min(3 + b.Below(12), left);
      steps.push_back(RunStep(kBlocks[b.Below(std::size(kBlocks))], count));
      cells += count;
    } else {
      int count = std::min(1 + b.Below(4), left);
      std::string text;
      for (int i = 0; i < count; ++i) text += static_cast<char>(kBlocks[b.Below(std::size(kBlocks))]);
      steps.push_back(TextStep(text));
      cells += count;
    }
  }
  steps.push_back(NewlineStep());
}

void CursorScreen(Builder& b, std::vector<Step>& steps) {
  for (int i = 0; i < 40; ++i) {
    int row = 1 + b.Below(25);
    steps.push_back(MoveStep(row, 1 + b.Below(66)));
    if (b.Below(3) == 0) steps.push_back(AttrStep(b.ArtAttr()));
    std::string text = b.Word();
    if (b.Below(2) == 0) text += " " + b.Word();
    steps.push_back(TextStep(text.substr(0, 13)));
  }
}

void PlainLine(Builder& b, std::vector<Step>& steps) {
  std::string line;
  for (;;) {
    std::string word = b.Word();
    if (line.size() + word.size() + 1 > static_cast<size_t>(kWidth)) break;
    if (!line.empty()) line += b.Below(8) == 0 ? ". " : " ";
    line += word;
  }
  steps.push_back(TextStep(line));
  steps.push_back(NewlineStep());
}

// The SGR that takes the terminal from one attribute to another, as an art
// editor writes it: a reset only when bright or blink must go.
std::string Sgr(uint8_t from, uint8_t to) {
  std::string params;
  auto add = [&params](int n) {
    if (!params.empty()) params += ';';
    params += std::to_string(n);
  };
  bool reset = ((from & 0x08) && !(to & 0x08)) || ((from & 0x80) && !(to & 0x80));
  if (reset) {
    add(0);
    from = 0x07;
  }
  if ((to & 0x08) && !(from & 0x08)) add(1);
  if ((to & 0x80) && !(from & 0x80)) add(5);
  if (reset || (to & 0x07) != (from & 0x07)) add(30 + kPcToAnsi[to & 0x07]);
  if (reset || (to & 0x70) != (from & 0x70)) add(40 + kPcToAnsi[(to >> 4) & 0x07]);
  return params.empty() ? std::string() : "\x1B[" + params + "m";
}

}  // namespace

std::vector<Step> MakePicture(PictureKind kind, size_t target_bytes, uint32_t seed) {
  Builder b(seed);
  std::vector<Step> steps;
  steps.push_back(AttrStep(0x07));
  // The ANSI form is measured as it grows, a screenful or a line at a time.
  size_t size = 0;
  size_t measured = 0;
  while (size < target_bytes) {
    switch (kind) {
      case PictureKind::Colour:
        ColourLine(b, steps);
        break;
      case PictureKind::Cursor:
        CursorScreen(b, steps);
        break;
      case PictureKind::Plain:
        PlainLine(b, steps);
        break;
    }
    std::vector<Step> added(steps.begin() + static_cast<long>(measured), steps.end());
    size += AsAnsi(added).size();
    measured = steps.size();
  }
  return steps;
}

std::string AsAnsi(const std::vector<Step>& steps) {
  std::string out;
  uint8_t attr = 0x07;
  for (const Step& step : steps) {
    switch (step.What) {
      case Step::Kind::Attr:
        out += Sgr(attr, step.Attr);
        attr = step.Attr;
        break;
      case Step::Kind::Text:
        out += step.Bytes;
        break;
      case Step::Kind::Run:
        out.append(static_cast<size_t>(step.Count), static_cast<char>(step.Char));
        break;
      case Step::Kind::Move:
        out += "\x1B[" + std::to_string(step.Row) + ";" + std::to_string(step.Col) + "H";
        break;
      case Step::Kind::Newline:
        out += "\r\n";
        break;
    }
  }
  return out;
}

std::string AsAvatar(const std::vector<Step>& steps) {
  std::string out;
  int attr = -1;
  for (const Step& step : steps) {
    switch (step.What) {
      case Step::Kind::Attr:
        if (step.Attr != attr) {
          out += {'\x16', '\x01', static_cast<char>(step.Attr)};
          attr = step.Attr;
        }
        break;
      case Step::Kind::Text:
        out += step.Bytes;
        break;
      case Step::Kind::Run:
        if (step.Count >= 3) {
          out += {'\x19', static_cast<char>(step.Char), static_cast<char>(step.Count)};
        } else {
          out.append(static_cast<size_t>(step.Count), static_cast<char>(step.Char));
        }
        break;
      case Step::Kind::Move:
        out += {'\x16', '\x08', static_cast<char>(step.Row), static_cast<char>(step.Col)};
        break;
      case Step::Kind::Newline:
        out += "\r\n";
        break;
    }
  }
  return out;
}

const char* KindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::Colour:
      return "colour";
    case PictureKind::Cursor:
      return "cursor";
    case PictureKind::Plain:
      return "plain";
  }
  return "?";
}

}  // namespace tallowick::bench
