// Reading .xls workbooks away from the program that asks.
//
// `.xls` workbooks are read with freexl, which faults on some damaged files
// (it reads and frees through wild pointers) and lays out a sheet's whole
// grid, however few cells it holds. ExcelFile therefore never calls it in
// the program's own process: it starts the program XlsReader (main.cpp),
// which reads one sheet with the function below, writes what it read to its
// standard output and ends. A fault, a hang or a runaway allocation of the
// library ends that program only; ExcelFile reads its answer, bounded by the
// same limits, and refuses anything but a whole answer of a program that
// ended well.
//
// The answer is a sequence of records, each a tag byte and its fields.
// Integers are little-endian; rows and columns count from 0, as the library
// counts them:
//   'W'                                 the workbook opened; its sheets follow
//   'N' u32 n, n bytes                  the name of the next worksheet (UTF-8)
//   'T' u32 n, n bytes                  a text (UTF-8), numbered from 0 in order
//   'I' u32 row, u16 column, i32 v      a whole number cell
//   'F' u32 row, u16 column, f64 v      a number cell
//   'S' u32 row, u16 column, u32 text   a text cell showing text number `text`
//   'D' u32 row, u16 column, u8 n, n bytes  a date cell, as the library
//                                       gives it ("YYYY-MM-DD", maybe a time)
//   'H' u32 row, u16 column             a time cell
//   'E' u8 end                          the last record (End below)
// Names come before the first text or cell. A text shared by many cells (the
// workbook's shared strings) is written once and shown by number, so that the
// answer is as small as what the sheet holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xlsread {

enum Tag : uint8_t {
    kOpened = 'W',
    kName = 'N',
    kText = 'T',
    kWhole = 'I',
    kNumber = 'F',
    kTextCell = 'S',
    kDate = 'D',
    kTime = 'H',
    kEnd = 'E',
};

enum End : uint8_t {
    kSheetRead = 0,    // every cell of the sheet was written
    kSheetTooLarge = 1,  // the sheet goes beyond the limits: no more cells came
    kUnreadable = 2,   // the workbook (before 'W') or the sheet cannot be read
};

// The most a sheet may hold: rows, cells holding a value, and bytes of text.
struct Limits {
    uint32_t rows;
    uint64_t values;
    uint64_t textBytes;
};

// Bounds of the answer beyond the limits: worksheets, the bytes of one
// worksheet's name (a name in the format has at most 255 characters) and of
// one date's text.
constexpr uint32_t kMaxSheets = 65535;
constexpr size_t kMaxNameBytes = 1024;
constexpr size_t kMaxDateBytes = 64;

// Where the answer goes.
class Output {
public:
    virtual ~Output() = default;
    // False when the bytes could not be written.
    virtual bool Write(const void* data, size_t size) = 0;
};

// Reads worksheet `sheet` (from 0) of the workbook at `path`, with its list
// of worksheets, and writes the answer to `out`. False when the answer could
// not be written.
bool Read(const char* path, unsigned sheet, const Limits& limits, Output& out);

}  // namespace xlsread
