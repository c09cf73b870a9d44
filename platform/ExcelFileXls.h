// The .xls side of ExcelFile: the program XlsReader reads a workbook in a
// process of its own (platform/xlsreader/XlsRead.h) and this side takes its
// answer, bounded in time and by ExcelFile's limits. For ExcelFile, its
// tests and the excel fuzz target.
#pragma once

#include "platform/ExcelFile.h"

#include <map>
#include <string>
#include <vector>

namespace excelxls {

// What the reader answered for one worksheet.
struct Answer {
    bool opened = false;             // the workbook opened
    std::vector<std::string> names;  // its worksheets (UTF-8)
    enum Sheet { Read, TooLarge, Unreadable } sheet = Unreadable;
    // The cells of the worksheet when Read, by row and then column (from 1).
    std::map<long, std::map<long, ExcelFile::Cell>> rows;
};

// How long a reading may take.
constexpr int kDeadlineMs = 30000;

// The reader program, beside the layer's own library.
std::string ReaderProgram();

// Runs `program` to read worksheet `sheet` (from 0) of the workbook at
// `path`. True when it answered in full and within the limits, and ended
// well, before `deadlineMs`; otherwise it is ended (a hang or an answer
// beyond the limits) and the answer is empty.
bool Run(const std::string& program, const std::string& path, unsigned sheet, int deadlineMs, Answer& answer);

// Reads a whole answer: false when it is cut short, malformed or beyond the
// limits (the answer is then empty).
bool Decode(const std::string& bytes, Answer& answer);

}  // namespace excelxls
