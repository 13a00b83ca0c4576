// Layout of the indicator face: picture size, the numbering of display
// segments and keys in the two index maps, the 16-segment font, and where the
// display and the keys lie in the picture.
//
// facegen draws the face and writes the maps from these numbers; the simulator
// lights segments by them; tests read them to check both. Constants and small
// constexpr functions only, so that anything may include this header.
//
// Display segments (the display map's cell values and the front-panel reply's
// bit numbers): cell d (0 = leftmost of six) owns segments 16*d .. 16*d + 15,
// slot s of the cell being segment 16*d + s. Slots 2 and 6 are the left and
// right halves of the middle bar. Decimal points and annunciators follow the
// cells. In the front-panel reply's hex text, hex digit k carries segments
// 4k .. 4k+3: segment 4k is its bit of value 8, segment 4k+3 its bit of value 1.
// So "2200" lights slots 2 and 6 of cell 0, and
// "22002200220022002200220000000000" shows six dashes.
//
// Keys: key map cell k (0..6) is the indicator's key k + 1, the number that the
// key command "FPL<k+1>" presses.
#pragma once

#include <cstdint>

namespace face {

// ---- Picture ---------------------------------------------------------------

inline constexpr int Width = 1400;
inline constexpr int Height = 650;

inline constexpr const char *PictureBmp = "Z810Viewer.bmp";
inline constexpr const char *PictureJpg = "Z810Viewer.jpg";
inline constexpr const char *DisplayMapFile = "Z810Viewerlcd.MB2";
inline constexpr const char *KeyMapFile = "Z810Viewerkey.MB2";
inline constexpr const char *StarterIni = "Z810Viewer.ini";

struct Rect
{
    int x, y, w, h;
    constexpr int right() const { return x + w; }   // one past the last column
    constexpr int bottom() const { return y + h; }  // one past the last row
    constexpr int centreX() const { return x + w / 2; }
    constexpr int centreY() const { return y + h / 2; }
    constexpr bool contains(int px, int py) const
    {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

// ---- Display segments ------------------------------------------------------

inline constexpr int Cells = 6;
inline constexpr int SlotsPerCell = 16;

// Slots of one 16-segment cell.
enum Slot : int {
    SlotA1 = 0,   // top bar, left half
    SlotA2 = 1,   // top bar, right half
    SlotG1 = 2,   // middle bar, left half
    SlotB = 3,    // right side, upper
    SlotC = 4,    // right side, lower
    SlotD2 = 5,   // bottom bar, right half
    SlotG2 = 6,   // middle bar, right half
    SlotD1 = 7,   // bottom bar, left half
    SlotE = 8,    // left side, lower
    SlotF = 9,    // left side, upper
    SlotH = 10,   // diagonal, upper left
    SlotI = 11,   // centre vertical, upper
    SlotJ = 12,   // diagonal, upper right
    SlotK = 13,   // diagonal, lower left
    SlotL = 14,   // centre vertical, lower
    SlotM = 15,   // diagonal, lower right
};

constexpr int segmentOf(int cell, int slot) { return cell * SlotsPerCell + slot; }

// Decimal point after the character of cell d.
inline constexpr int DecimalPointBase = Cells * SlotsPerCell;  // 96
constexpr int decimalPointOf(int cell) { return DecimalPointBase + cell; }

// Annunciators. Segments 102 and 103 are not used, so the annunciators start
// on a hex digit of their own.
enum Annunciator : int {
    AnnKg = 104,
    AnnLb = 105,
    AnnG = 106,
    AnnT = 107,
    AnnOz = 108,
    AnnNet = 109,
    AnnGross = 110,
    AnnZero = 111,
    AnnMotion = 112,
    AnnHold = 113,
    AnnRange1 = 114,
    AnnRange2 = 115,
};
inline constexpr int FirstAnnunciator = AnnKg;
inline constexpr int Annunciators = 12;

// The display map's Count: every segment number lies below it.
inline constexpr int SegmentCount = 116;
// Hex digits of a front-panel reply that covers every segment.
inline constexpr int HexDigits = (SegmentCount + 3) / 4;  // 29

// Which hex digit of the front-panel text carries segment s, and its bit value.
constexpr int hexDigitOf(int segment) { return segment / 4; }
constexpr int bitValueOf(int segment) { return 8 >> (segment % 4); }
constexpr char hexChar(int nibble) { return "0123456789ABCDEF"[nibble & 15]; }

// Caption of each annunciator as printed on the display.
constexpr const char *annunciatorLabel(int segment)
{
    switch (segment) {
    case AnnKg: return "kg";
    case AnnLb: return "lb";
    case AnnG: return "g";
    case AnnT: return "t";
    case AnnOz: return "oz";
    case AnnNet: return "NET";
    case AnnGross: return "GROSS";
    case AnnZero: return "ZERO";
    case AnnMotion: return "MOTION";
    case AnnHold: return "HOLD";
    case AnnRange1: return "R1";
    case AnnRange2: return "R2";
    default: return "";
    }
}

// Unit annunciator for the units setting (0 "-", 1 g, 2 kg, 3 lb, 4 t, 5 oz,
// 6 usr); -1 when the display shows no unit.
constexpr int unitAnnunciator(int units)
{
    switch (units) {
    case 1: return AnnG;
    case 2: return AnnKg;
    case 3: return AnnLb;
    case 4: return AnnT;
    case 5: return AnnOz;
    default: return -1;
    }
}

// 16-segment font: bit s of the mask is slot s. Lower case shows as upper
// case; characters without a glyph are blank.
constexpr uint16_t bit(int slot) { return uint16_t(1u << slot); }

constexpr uint16_t glyph(char c)
{
    constexpr uint16_t A = bit(SlotA1) | bit(SlotA2);
    constexpr uint16_t D = bit(SlotD1) | bit(SlotD2);
    constexpr uint16_t G = bit(SlotG1) | bit(SlotG2);
    constexpr uint16_t B = bit(SlotB), C = bit(SlotC), E = bit(SlotE), F = bit(SlotF);
    constexpr uint16_t H = bit(SlotH), I = bit(SlotI), J = bit(SlotJ);
    constexpr uint16_t K = bit(SlotK), L = bit(SlotL), M = bit(SlotM);
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    switch (c) {
    case '0': return A | B | C | D | E | F;
    case '1': return B | C;
    case '2': return A | B | G | E | D;
    case '3': return A | B | G | C | D;
    case '4': return F | G | B | C;
    case '5': return A | F | G | C | D;
    case '6': return A | F | G | E | C | D;
    case '7': return A | B | C;
    case '8': return A | B | C | D | E | F | G;
    case '9': return A | B | C | D | F | G;
    case 'A': return A | B | C | E | F | G;
    case 'B': return A | B | C | D | bit(SlotG2) | I | L;
    case 'C': return A | D | E | F;
    case 'D': return A | B | C | D | I | L;
    case 'E': return A | D | E | F | bit(SlotG1);
    case 'F': return A | E | F | bit(SlotG1);
    case 'G': return A | C | D | E | F | bit(SlotG2);
    case 'H': return B | C | E | F | G;
    case 'I': return A | D | I | L;
    case 'J': return B | C | D | E;
    case 'K': return E | F | bit(SlotG1) | J | M;
    case 'L': return D | E | F;
    case 'M': return B | C | E | F | H | J;
    case 'N': return B | C | E | F | H | M;
    case 'O': return A | B | C | D | E | F;
    case 'P': return A | B | E | F | G;
    case 'Q': return A | B | C | D | E | F | M;
    case 'R': return A | B | E | F | G | M;
    case 'S': return A | F | G | C | D;
    case 'T': return A | I | L;
    case 'U': return B | C | D | E | F;
    case 'V': return E | F | K | J;
    case 'W': return B | C | E | F | K | M;
    case 'X': return H | J | K | M;
    case 'Y': return H | J | L;
    case 'Z': return A | J | K | D;
    case '-': return G;
    case '_': return D;
    case '=': return G | D;
    case '+': return G | I | L;
    case '*': return G | H | I | J | K | L | M;
    case '/': return J | K;
    case '\\': return H | M;
    case '\'': return I;
    default: return 0;
    }
}

// ---- Geometry (pixels of the picture) --------------------------------------

// The dark display window.
inline constexpr Rect DisplayWindow{150, 96, 1100, 272};

// Box of each 16-segment cell before the slant (the cells lean right by
// CellSlant pixels per pixel of height, about the box's vertical centre).
inline constexpr int CellLeft = 222;
inline constexpr int CellTop = 160;
inline constexpr int CellWidth = 112;
inline constexpr int CellHeight = 176;
inline constexpr int CellPitch = 148;
inline constexpr double CellSlant = 0.10;
constexpr Rect cellRect(int cell) { return Rect{CellLeft + cell * CellPitch, CellTop, CellWidth, CellHeight}; }

// Decimal point of cell d: a square just right of the cell's lower right corner.
constexpr Rect decimalPointRect(int cell)
{
    return Rect{CellLeft + cell * CellPitch + CellWidth + 6, CellTop + CellHeight - 18, 18, 18};
}

// Annunciator boxes: the state row above the digits, the units column right of them.
constexpr Rect annunciatorRect(int segment)
{
    switch (segment) {
    case AnnZero: return Rect{200, 110, 100, 34};
    case AnnNet: return Rect{320, 110, 80, 34};
    case AnnGross: return Rect{420, 110, 120, 34};
    case AnnMotion: return Rect{560, 110, 140, 34};
    case AnnHold: return Rect{720, 110, 100, 34};
    case AnnRange1: return Rect{840, 110, 60, 34};
    case AnnRange2: return Rect{920, 110, 60, 34};
    case AnnKg: return Rect{1135, 160, 80, 36};
    case AnnLb: return Rect{1135, 196, 80, 36};
    case AnnG: return Rect{1135, 232, 80, 36};
    case AnnT: return Rect{1135, 268, 80, 36};
    case AnnOz: return Rect{1135, 304, 80, 36};
    default: return Rect{0, 0, 0, 0};
    }
}

// ---- Keys -------------------------------------------------------------------

// Key map cell values; the indicator's key number is the value + 1.
enum Key : int {
    KeyZero = 0,
    KeyTare = 1,
    KeyGrossNet = 2,
    KeyF1 = 3,
    KeyF2 = 4,
    KeyF3 = 5,
    KeyPower = 6,
};
inline constexpr int KeyCount = 7;

constexpr int indicatorKeyNumber(int mapKey) { return mapKey + 1; }

constexpr const char *keyLabel(int mapKey)
{
    switch (mapKey) {
    case KeyZero: return "ZERO";
    case KeyTare: return "TARE";
    case KeyGrossNet: return "GROSS/NET";
    case KeyF1: return "F1";
    case KeyF2: return "F2";
    case KeyF3: return "F3";
    case KeyPower: return "POWER";
    default: return "";
    }
}

// Each key's whole face (the key map covers this rectangle with rounded corners
// of KeyCornerRadius; its centre always belongs to the key).
inline constexpr int KeyTop = 440;
inline constexpr int KeyWidth = 136;
inline constexpr int KeyHeight = 112;
inline constexpr int KeyCornerRadius = 18;
constexpr Rect keyRect(int mapKey)
{
    switch (mapKey) {
    case KeyPower: return Rect{70, KeyTop, KeyWidth, KeyHeight};
    case KeyZero: return Rect{318, KeyTop, KeyWidth, KeyHeight};
    case KeyTare: return Rect{474, KeyTop, KeyWidth, KeyHeight};
    case KeyGrossNet: return Rect{630, KeyTop, KeyWidth, KeyHeight};
    case KeyF1: return Rect{882, KeyTop, KeyWidth, KeyHeight};
    case KeyF2: return Rect{1038, KeyTop, KeyWidth, KeyHeight};
    case KeyF3: return Rect{1194, KeyTop, KeyWidth, KeyHeight};
    default: return Rect{0, 0, 0, 0};
    }
}

}  // namespace face
