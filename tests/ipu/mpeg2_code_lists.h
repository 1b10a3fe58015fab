// The variable-length codes of the MPEG-2 video standard (ISO/IEC 13818-2,
// Annex B), typed from its tables row by row as the standard prints them:
// the code as text ('0'/'1', spaces ignored, a trailing 's' for the sign
// bit) and the value(s) it stands for. The decoder's tables are typed
// separately; these lists are what they are checked against.
#pragma once

#include <string>
#include <vector>

namespace mpeg2codes {

struct Code {
  const char* bits;
  int value;
};

struct DctCode {
  const char* bits;
  int run;    // kEndOfBlock, kEscape, or the run
  int level;  // 0 for the markers
};
constexpr int kEndOfBlock = -1;
constexpr int kEscape = -2;

// Table B-1: macroblock_address_increment (33 = macroblock_escape; the MPEG-1
// macroblock_stuffing code is listed apart).
extern const std::vector<Code> addressIncrement;
extern const Code macroblockEscape;
extern const Code macroblockStuffing;

// Tables B-2, B-3, B-4: macroblock_type, value as the flags
// quant 0x10, motion forward 0x08, motion backward 0x04, pattern 0x02,
// intra 0x01.
extern const std::vector<Code> macroblockTypeI;
extern const std::vector<Code> macroblockTypeP;
extern const std::vector<Code> macroblockTypeB;

// Table B-10: motion_code -16..16 (the sign is the code's last bit).
extern const std::vector<Code> motionCode;
// Table B-11: dmvector.
extern const std::vector<Code> dmvector;

// Tables B-12, B-13: dct_dc_size.
extern const std::vector<Code> dcSizeLuminance;
extern const std::vector<Code> dcSizeChrominance;

// Table B-14 (its first-coefficient code "1s" apart) and Table B-15.
extern const std::vector<DctCode> dctTableZero;
extern const DctCode dctTableZeroFirst;
extern const std::vector<DctCode> dctTableOne;

// The code's bits without spaces and without the sign marker.
std::string codeBits(const char* bits);
bool hasSignBit(const char* bits);

}  // namespace mpeg2codes
