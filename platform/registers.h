// The register record of a PC software-interrupt call.
//
// The door reaches DOS, the BIOS, the multitaskers and the FOSSIL driver through
// one generic call that takes and returns this record. On Linux the machine
// answers the few functions the door uses; in tests the answers are scripted.
#pragma once

#include <cstdint>

namespace tallowick {

struct Registers {
  uint16_t AX = 0, BX = 0, CX = 0, DX = 0, BP = 0, SI = 0, DI = 0, Flags = 0;
  uint16_t DS = 0, ES = 0;

  uint8_t AL() const { return AX & 0xFF; }
  uint8_t AH() const { return AX >> 8; }
  uint8_t BL() const { return BX & 0xFF; }
  uint8_t BH() const { return BX >> 8; }
  uint8_t CL() const { return CX & 0xFF; }
  uint8_t CH() const { return CX >> 8; }
  uint8_t DL() const { return DX & 0xFF; }
  uint8_t DH() const { return DX >> 8; }

  void SetAL(uint8_t v) { AX = (AX & 0xFF00) | v; }
  void SetAH(uint8_t v) { AX = (AX & 0x00FF) | (v << 8); }
  void SetBL(uint8_t v) { BX = (BX & 0xFF00) | v; }
  void SetBH(uint8_t v) { BX = (BX & 0x00FF) | (v << 8); }
  void SetCL(uint8_t v) { CX = (CX & 0xFF00) | v; }
  void SetCH(uint8_t v) { CX = (CX & 0x00FF) | (v << 8); }
  void SetDL(uint8_t v) { DX = (DX & 0xFF00) | v; }
  void SetDH(uint8_t v) { DX = (DX & 0x00FF) | (v << 8); }
};

// Answers a software interrupt as an ordinary PC with a colour VGA, an ordinary
// DOS and no multitasker would. Registers the PC would leave alone are left
// alone, which is how "not present" shows for the multitasker probes.
void AnswerAsPlainPc(uint8_t number, Registers& regs);

}  // namespace tallowick
