// ExcelFile: workbooks written by the tests in both formats, read back as
// the member import reads them, written with results and read again; files
// that are no workbook or are damaged, among them one on which the .xls
// reading library itself faults.
#include "platform/ExcelFile.h"
#include "platform/ExcelFileXls.h"
#include "platform/codepage.h"
#include "tests/platform/SheetFiles.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <zip.h>

using sheetfiles::Rows;
using sheetfiles::Value;

namespace {

// The contact sheet both formats are checked with: a Chinese name, a
// mobile number typed as a number, an e-mail, a date, an empty row in the
// middle, a number with decimals.
Rows ContactRows()
{
    return {
        {"姓名", "手机号", "邮箱", "生日"},
        {"张三", 13800138000.0, "zhang@example.com", Value::DateOf(1990, 5, 17)},
        {},
        {"李四 <&'\">", "13900139000", "", Value::DateOf(2000, 2, 29)},
        {"", 12.5, "", Value::DateOf(1900, 3, 1)},
    };
}

class ExcelFileFormats : public ::testing::TestWithParam<const char*> {
protected:
    bool Write(const std::string& path, const Rows& rows)
    {
        return std::string(GetParam()) == "xls" ? sheetfiles::WriteXls(path, rows) : sheetfiles::WriteXlsx(path, rows);
    }
    std::string Name(const std::string& base) { return base + "." + GetParam(); }
    TempDir dir;
};

TEST_P(ExcelFileFormats, ReadsTextNumbersDatesAndEmptyRows)
{
    const std::string path = dir.file(Name("contacts"));
    ASSERT_TRUE(Write(path, ContactRows()));
    ExcelFile file;
    ASSERT_TRUE(file.OpenWorkbook(path.c_str()));
    ASSERT_TRUE(file.LoadSheet());
    EXPECT_EQ(file.GetRowCount(), 5);
    EXPECT_EQ(file.GetColumnCount(), 4);
    EXPECT_EQ(file.GetCellText(1, 1), "姓名");
    EXPECT_EQ(file.GetCellText(2, 1), "张三");
    // A mobile number typed as a number: its plain digits.
    EXPECT_EQ(file.GetCellText(2, 2), "13800138000");
    EXPECT_EQ(file.GetCellText(2, 3), "zhang@example.com");
    EXPECT_EQ(file.GetCellText(2, 4), "1990-05-17");
    // The empty row stays a row of empty texts.
    for (long c = 1; c <= 4; ++c) EXPECT_EQ(file.GetCellText(3, c), "");
    EXPECT_EQ(file.GetCellText(4, 1), "李四 <&'\">");
    EXPECT_EQ(file.GetCellText(4, 2), "13900139000");
    EXPECT_EQ(file.GetCellText(4, 4), "2000-02-29");
    EXPECT_EQ(file.GetCellText(5, 2), "12");  // "%0.0f"
    EXPECT_EQ(file.GetCellText(5, 4), "1900-03-01");
    // Outside the sheet.
    EXPECT_EQ(file.GetCellText(6, 1), "");
    EXPECT_EQ(file.GetCellText(1, 9), "");
    EXPECT_EQ(file.GetCellText(0, 1), "");
}

TEST_P(ExcelFileFormats, FiveHundredRowsAndAnEmptySheet)
{
    Rows rows;
    for (int i = 0; i < 500; ++i)
        rows.push_back({"用户" + std::to_string(i), 13000000000.0 + i, "u" + std::to_string(i) + "@example.com"});
    const std::string path = dir.file(Name("many"));
    ASSERT_TRUE(Write(path, rows));
    ExcelFile file;
    ASSERT_TRUE(file.OpenWorkbook(path.c_str()));
    ASSERT_TRUE(file.LoadSheet());
    ASSERT_EQ(file.GetRowCount(), 500);
    EXPECT_EQ(file.GetCellText(1, 1), "用户0");
    EXPECT_EQ(file.GetCellText(500, 1), "用户499");
    EXPECT_EQ(file.GetCellText(500, 2), "13000000499");
    EXPECT_EQ(file.GetCellText(321, 3), "u320@example.com");

    const std::string empty = dir.file(Name("empty"));
    ASSERT_TRUE(Write(empty, {}));
    ASSERT_TRUE(file.OpenWorkbook(empty.c_str()));
    ASSERT_TRUE(file.LoadSheet());
    EXPECT_EQ(file.GetRowCount(), 0);
}

// Results written into column 4 are saved with the rest of the workbook,
// every worksheet included, and read back.
TEST_P(ExcelFileFormats, SavesResultsAndReadsThemBack)
{
    const std::string path = dir.file(Name("contacts"));
    std::vector<sheetfiles::SheetData> sheets{{"名单", ContactRows()}, {"Other", {{"x", 7.0}}}};
    ASSERT_TRUE(std::string(GetParam()) == "xls" ? sheetfiles::WriteXls(path, sheets)
                                                 : sheetfiles::WriteXlsx(path, sheets));
    ExcelFile file;
    ASSERT_TRUE(file.OpenWorkbook(path.c_str()));
    ASSERT_TRUE(file.LoadSheet());
    for (long row = 1; row <= 5; ++row) file.SetCellText(row, 4, row == 2 ? "成功" : "失败");
    const std::string saved = dir.file("saved.xlsx");
    ASSERT_TRUE(file.SaveAs(saved.c_str()));

    ExcelFile again;
    ASSERT_TRUE(again.OpenWorkbook(saved.c_str()));
    ASSERT_TRUE(again.LoadSheet());
    EXPECT_EQ(again.GetRowCount(), 5);
    EXPECT_EQ(again.GetCellText(2, 1), "张三");
    EXPECT_EQ(again.GetCellText(2, 2), "13800138000");
    EXPECT_EQ(again.GetCellText(2, 4), "成功");
    EXPECT_EQ(again.GetCellText(3, 4), "失败");
    EXPECT_EQ(again.GetCellText(4, 1), "李四 <&'\">");
    EXPECT_EQ(again.GetCellText(1, 4), "失败");
    EXPECT_EQ(again.GetCellText(5, 4), "失败");
}

INSTANTIATE_TEST_SUITE_P(Formats, ExcelFileFormats, ::testing::Values("xls", "xlsx"));

TEST(ExcelFileTest, DatesKeepTheirDayThroughSaving)
{
    TempDir dir;
    const std::string path = dir.file("dates.xls");
    ASSERT_TRUE(sheetfiles::WriteXls(path, Rows{{Value::DateOf(2023, 12, 31), "x"}, {Value::DateOf(1999, 1, 1)}}));
    ExcelFile file;
    ASSERT_TRUE(file.OpenWorkbook(path.c_str()));
    ASSERT_TRUE(file.LoadSheet());
    file.SetCellText(1, 3, "成功");
    const std::string saved = dir.file("dates.xlsx");
    ASSERT_TRUE(file.SaveAs(saved.c_str()));
    ExcelFile again;
    ASSERT_TRUE(again.OpenWorkbook(saved.c_str()));
    ASSERT_TRUE(again.LoadSheet());
    EXPECT_EQ(again.GetCellText(1, 1), "2023-12-31");
    EXPECT_EQ(again.GetCellText(2, 1), "1999-01-01");
    EXPECT_EQ(again.GetCellText(1, 3), "成功");
}

TEST(ExcelFileTest, DayNumbersAsDates)
{
    EXPECT_EQ(ExcelFile::DateText(1), "1900-01-01");
    EXPECT_EQ(ExcelFile::DateText(59), "1900-02-28");
    EXPECT_EQ(ExcelFile::DateText(61), "1900-03-01");
    EXPECT_EQ(ExcelFile::DateText(45000.75), "2023-03-15");
    EXPECT_EQ(ExcelFile::DateText(0, true), "1904-01-01");
    EXPECT_EQ(ExcelFile::DateText(2958465), "9999-12-31");
    // A day number no calendar of a sheet reaches is shown as the number it is.
    EXPECT_EQ(ExcelFile::DateText(2958466), "2958466");
    EXPECT_EQ(ExcelFile::DateText(-3), "-3");
    EXPECT_EQ(ExcelFile::DateText(4.5e20), "450000000000000000000");
}

// Texts come out in the ANSI code page in use.
TEST(ExcelFileTest, TextsInTheAnsiCodePage)
{
    TempDir dir;
    const std::string path = dir.file("gbk.xlsx");
    ASSERT_TRUE(sheetfiles::WriteXlsx(path, Rows{{"王五"}}));
    ASSERT_TRUE(SetAnsiCodePage(CP_GBK));
    ExcelFile file;
    const bool opened = file.OpenWorkbook(path.c_str()) && file.LoadSheet();
    const CString text = file.GetCellText(1, 1);
    file.SetCellText(1, 2, text);
    const bool saved = file.SaveAs(dir.file("gbk-out.xlsx").c_str());
    SetAnsiCodePage(CP_UTF8);
    ASSERT_TRUE(opened);
    EXPECT_EQ(text, CString(ConvertCodePage(CP_UTF8, CP_GBK, "王五")));
    ASSERT_TRUE(saved);
    ExcelFile again;
    ASSERT_TRUE(again.OpenWorkbook(dir.file("gbk-out.xlsx").c_str()) && again.LoadSheet());
    EXPECT_EQ(again.GetCellText(1, 2), "王五");
}

// Files that are no workbook, damaged workbooks and missing files are
// refused without harm.
TEST(ExcelFileTest, RefusesFilesThatAreNoWorkbook)
{
    TempDir dir;
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir.file(name), std::ios::binary) << bytes;
        return dir.file(name);
    };
    ExcelFile file;
    EXPECT_FALSE(file.OpenWorkbook(dir.file("missing.xls").c_str()));
    EXPECT_FALSE(file.OpenWorkbook(write("text.xls", "姓名,手机号\n张三,138\n").c_str()));
    EXPECT_FALSE(file.OpenWorkbook(write("empty.xlsx", "").c_str()));
    EXPECT_FALSE(file.OpenWorkbook(dir.path().c_str()));  // a folder
    EXPECT_FALSE(file.LoadSheet());
    EXPECT_EQ(file.GetRowCount(), 0);
    EXPECT_FALSE(file.SaveAs(dir.file("nothing.xlsx").c_str()));

    // A zip archive that holds no workbook.
    {
        lxw_workbook* book = workbook_new(dir.file("good.xlsx").c_str());
        workbook_add_worksheet(book, nullptr);
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }
    std::ifstream in(dir.file("good.xlsx"), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(file.OpenWorkbook(write("cut.xlsx", good.substr(0, good.size() / 2)).c_str()));
    std::string garbled = good;
    for (size_t i = 100; i < garbled.size() - 100; i += 7) garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
    const std::string garbledPath = write("garbled.xlsx", garbled);
    EXPECT_FALSE(file.OpenWorkbook(garbledPath.c_str()) && file.LoadSheet());

    // A compound file cut short, and one whose workbook stream is garbage.
    ASSERT_TRUE(sheetfiles::WriteXls(dir.file("good.xls"), Rows{{"张三", 1.0}}));
    std::ifstream xin(dir.file("good.xls"), std::ios::binary);
    const std::string xls((std::istreambuf_iterator<char>(xin)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(file.OpenWorkbook(write("cut.xls", xls.substr(0, 700)).c_str()) && file.LoadSheet());
    std::string noise = xls;
    for (size_t i = 512; i < noise.size() - 1024; ++i) noise[i] = static_cast<char>((i * 131) & 0xFF);
    EXPECT_FALSE(file.OpenWorkbook(write("noise.xls", noise).c_str()) && file.LoadSheet());

    // After all that the same object still reads a good file.
    ASSERT_TRUE(file.OpenWorkbook(dir.file("good.xls").c_str()));
    ASSERT_TRUE(file.LoadSheet());
    EXPECT_EQ(file.GetCellText(1, 1), "张三");
}

// A damaged .xls the fuzzer found: the .xls reading library reads through
// a wild pointer while it opens it, which ends any process that reads it
// with the library. The workbook is refused, again and again, and the same
// object then reads a good file.
TEST(ExcelFileTest, AWorkbookTheReadingLibraryFaultsOnIsRefused)
{
    TempDir dir;
    ASSERT_TRUE(sheetfiles::WriteXls(dir.file("good.xls"), Rows{{"张三", 1.0}}));
    ExcelFile file;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(file.OpenWorkbook(READER_FAULT_XLS) && file.LoadSheet());
        EXPECT_EQ(file.GetRowCount(), 0);
        EXPECT_EQ(file.GetCellText(1, 1), "");
    }
    EXPECT_FALSE(file.SaveAs(dir.file("fault.xlsx").c_str()));
    ASSERT_TRUE(file.OpenWorkbook(dir.file("good.xls").c_str()));
    ASSERT_TRUE(file.LoadSheet());
    EXPECT_EQ(file.GetCellText(1, 1), "张三");
}

// An answer of the reader program, written by hand (integers little-endian).
struct AnswerBytes {
    std::string b;
    AnswerBytes& Tag(char t)
    {
        b += t;
        return *this;
    }
    AnswerBytes& U8(unsigned v)
    {
        b += static_cast<char>(v);
        return *this;
    }
    AnswerBytes& U16(unsigned v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    AnswerBytes& U32(uint64_t v) { return U16(v & 0xFFFF).U16((v >> 16) & 0xFFFF); }
    AnswerBytes& Text(char tag, const std::string& text)
    {
        Tag(tag).U32(text.size());
        b += text;
        return *this;
    }
    AnswerBytes& Cell(char tag, uint32_t row, unsigned column) { return Tag(tag).U32(row).U16(column); }
    AnswerBytes& Raw(const std::string& bytes)
    {
        b += bytes;
        return *this;
    }
};

// What the reader writes is taken as it says only when it keeps to the
// format, its order and the limits; the limits are told by the lengths and
// rows announced, before any bytes of more are held.
TEST(ExcelFileTest, TheReadersAnswerIsTakenOnlyWithinTheFormatAndTheLimits)
{
    auto good = [] { return AnswerBytes().Tag('W').Text('N', "名单").Text('N', "Other"); };
    excelxls::Answer answer;
    AnswerBytes all = good();
    double half = 0.5;
    uint64_t bits;
    std::memcpy(&bits, &half, 8);
    all.Text('T', "张三").Cell('S', 0, 0).U32(0).Cell('S', 1, 0).U32(0);
    all.Cell('I', 0, 1).U32(uint32_t(-7)).Cell('F', 0, 2).U32(bits & 0xFFFFFFFF).U32(bits >> 32);
    all.Cell('D', 0, 3).U8(10).Raw("2000-02-29").Cell('H', 65535, 255).Tag('E').U8(0);
    ASSERT_TRUE(excelxls::Decode(all.b, answer));
    EXPECT_TRUE(answer.opened);
    EXPECT_EQ(answer.names, (std::vector<std::string>{"名单", "Other"}));
    ASSERT_EQ(answer.sheet, excelxls::Answer::Read);
    ASSERT_EQ(answer.rows.size(), 3u);
    EXPECT_EQ(*answer.rows[1][1].text, "张三");
    EXPECT_EQ(answer.rows[1][1].text, answer.rows[2][1].text);  // one text, shown twice
    EXPECT_EQ(answer.rows[1][2].kind, ExcelFile::Cell::Integer);
    EXPECT_EQ(answer.rows[1][2].number, -7);
    EXPECT_EQ(answer.rows[1][3].number, 0.5);
    EXPECT_EQ(ExcelFile::DateText(answer.rows[1][4].number), "2000-02-29");
    EXPECT_EQ(answer.rows[65536][256].kind, ExcelFile::Cell::Date);

    // A sheet beyond the limits, and a workbook that cannot be read.
    ASSERT_TRUE(excelxls::Decode(good().Tag('E').U8(1).b, answer));
    EXPECT_TRUE(answer.opened);
    EXPECT_EQ(answer.sheet, excelxls::Answer::TooLarge);
    ASSERT_TRUE(excelxls::Decode(AnswerBytes().Tag('E').U8(2).b, answer));
    EXPECT_FALSE(answer.opened);

    const std::vector<std::pair<const char*, std::string>> refused{
        {"cut short", good().b},
        {"cut in a record", good().Text('T', "x").b.substr(0, good().b.size() + 3)},
        {"anything after the end", good().Tag('E').U8(0).Tag('W').b},
        {"cells of no workbook", AnswerBytes().Cell('H', 0, 0).Tag('E').U8(0).b},
        {"read, but no workbook", AnswerBytes().Tag('E').U8(0).b},
        {"a name after a cell", good().Cell('H', 0, 0).Text('N', "late").Tag('E').U8(0).b},
        {"a text number never given", good().Text('T', "x").Cell('S', 0, 0).U32(1).Tag('E').U8(0).b},
        {"a row beyond the rows", good().Cell('H', 65536, 0).Tag('E').U8(0).b},
        {"a name longer than any", good().Text('N', std::string(1025, 'n')).Tag('E').U8(0).b},
        {"a date longer than any", good().Cell('D', 0, 0).U8(65).Raw(std::string(65, '1')).Tag('E').U8(0).b},
        {"more text than the limit, announced", good().Tag('T').U32(ExcelFile::kMaxTextBytes + 1).b},
        {"an unknown end", good().Tag('E').U8(3).b},
        {"an unknown record", good().Tag('X').Tag('E').U8(0).b},
    };
    for (const auto& [what, bytes] : refused) {
        EXPECT_FALSE(excelxls::Decode(bytes, answer)) << what;
        EXPECT_FALSE(answer.opened) << what;
        EXPECT_TRUE(answer.rows.empty()) << what;
    }
    // More values than the limit: the same cell over and over.
    AnswerBytes many = good();
    for (size_t i = 0; i <= ExcelFile::kMaxValues; ++i) many.Cell('H', 0, 0);
    EXPECT_FALSE(excelxls::Decode(many.Tag('E').U8(0).b, answer));
}

// The reader is a program of its own, and ExcelFile believes it only when it
// answered in full and ended well. Stand-ins (shell scripts run as the
// reader) that fault, end badly, hang, keep their process after closing
// their output, or write without end are ended and refused, each long
// before the deadline would let a hanging one go on.
TEST(ExcelFileTest, TheReaderIsBelievedOnlyWhenItAnsweredInFullAndEndedWell)
{
    TempDir dir;
    auto script = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir.file(name)) << text;
        return dir.file(name);
    };
    // 'W', the name "abc", the end.
    const std::string answer = "printf 'WN\\003\\000\\000\\000abcE\\000'\n";
    // A block of 100,000 time cells, written over and over.
    {
        std::ofstream block(dir.file("cells"), std::ios::binary);
        for (int i = 0; i < 100000; ++i) block << AnswerBytes().Cell('H', 0, 0).b;
    }
    excelxls::Answer got;
    ASSERT_TRUE(excelxls::Run("/bin/sh", script("good", answer), 0, 20000, got));
    EXPECT_EQ(got.names, std::vector<std::string>{"abc"});

    const std::vector<std::pair<const char*, std::string>> refused{
        {"faults after its answer", answer + "kill -SEGV $$\n"},
        {"ends with 3", answer + "exit 3\n"},
        {"stops short of the end", "printf 'WN\\003\\000\\000\\000abc'\n"},
        {"hangs", "exec sleep 60\n"},
        {"closes its output and stays", answer + "exec 1>&-\nexec sleep 60\n"},
        {"writes cells without end", "printf W\nwhile :; do cat " + dir.file("cells") + "; done\n"},
        {"writes what no reader writes", "exec yes\n"},
    };
    for (const auto& [what, text] : refused) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(excelxls::Run("/bin/sh", script("reader", text), 0, 1500, got)) << what;
        EXPECT_FALSE(got.opened) << what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << what;
    }
    EXPECT_FALSE(excelxls::Run(dir.file("no-such-program"), dir.file("good"), 0, 1500, got));
    // The reader beside the layer reads a real workbook.
    ASSERT_TRUE(sheetfiles::WriteXls(dir.file("two.xls"), std::vector<sheetfiles::SheetData>{{"A", {{"x"}}}, {"B", {{"y", 2.0}}}}));
    ASSERT_TRUE(excelxls::Run(excelxls::ReaderProgram(), dir.file("two.xls"), 1, excelxls::kDeadlineMs, got));
    EXPECT_EQ(got.names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(*got.rows[1][1].text, "y");
    EXPECT_EQ(got.rows[1][2].number, 2.0);
}

// The most memory the process has taken since the last ResetPeak, in
// megabytes.
long PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
    return 0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A 7 kB .xls describing the largest grid the format has, 65,536 rows of
// 256 columns, with one value in its last cell: the reading library lays
// out the whole grid (over 250 MB) whatever the cells hold. That memory is
// not the program's: the sheet is read in full while this process takes
// little.
TEST(ExcelFileTest, AnXlsDescribingTheLargestGridTakesLittleMemoryHere)
{
    TempDir dir;
    Rows rows(65536);
    rows.back().resize(256);
    rows.back()[255] = 7.0;
    const std::string path = dir.file("grid.xls");
    ASSERT_TRUE(sheetfiles::WriteXls(path, rows));
    EXPECT_LT(std::ifstream(path, std::ios::ate | std::ios::binary).tellg(), 16 * 1024);

    ResetPeak();
    const long before = PeakMegabytes();
    ExcelFile file;
    ASSERT_TRUE(file.OpenWorkbook(path.c_str()));
    ASSERT_TRUE(file.LoadSheet());
    EXPECT_EQ(file.GetRowCount(), 65536);
    EXPECT_EQ(file.GetColumnCount(), 256);
    EXPECT_EQ(file.GetCellText(65536, 256), "7");
    EXPECT_EQ(file.GetCellText(65536, 255), "");
    EXPECT_LT(PeakMegabytes() - before, 64) << "megabytes taken";
}


// Small files that describe a lot: cells far apart (each row's value in the
// last column) and one long shared text used by many cells are held as
// what they are, not as the grid or the copies they stand for.
TEST(ExcelFileTest, FarApartCellsAndSharedTextsTakeLittleMemory)
{
    TempDir dir;
    const std::string wide = dir.file("wide.xlsx");
    ASSERT_TRUE(sheetfiles::WriteHandMadeXlsx(wide, sheetfiles::FarApartCells(3000)));
    std::string cells;
    for (int r = 1; r <= 300; ++r) cells += "<row r='" + std::to_string(r) + "'><c r='A" + std::to_string(r) + "' t='s'><v>0</v></c></row>";
    const std::string shared = dir.file("shared.xlsx");
    const std::string text(8u << 20, 'x');
    ASSERT_TRUE(sheetfiles::WriteHandMadeXlsx(shared, cells, "<si><t>" + text + "</t></si>"));
    EXPECT_LT(std::ifstream(wide, std::ios::ate | std::ios::binary).tellg(), 64 * 1024);
    EXPECT_LT(std::ifstream(shared, std::ios::ate | std::ios::binary).tellg(), 64 * 1024);

    ResetPeak();
    const long before = PeakMegabytes();
    ExcelFile file;
    ASSERT_TRUE(file.OpenWorkbook(wide.c_str()));
    ASSERT_TRUE(file.LoadSheet());
    EXPECT_EQ(file.GetRowCount(), 3000);
    EXPECT_EQ(file.GetColumnCount(), 16384);
    EXPECT_EQ(file.GetCellText(3000, 16384), "1");
    EXPECT_EQ(file.GetCellText(3000, 16383), "");
    ASSERT_TRUE(file.OpenWorkbook(shared.c_str()));
    ASSERT_TRUE(file.LoadSheet());
    EXPECT_EQ(file.GetRowCount(), 300);
    EXPECT_EQ(file.GetCellText(300, 1).GetLength(), static_cast<int>(text.size()));
    EXPECT_LT(PeakMegabytes() - before, 200) << "megabytes taken";

    // Its beginning alone, as often as the cells use it, costs no more than
    // the beginning: 300 whole copies would take over a second here.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i)
        for (long r = 1; r <= 300; ++r) ASSERT_EQ(file.GetCellText(r, 1, 16), CString(std::string(16, 'x').c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// A text's beginning is counted in the bytes the workbook keeps it in
// (UTF-8) and ends between whole characters; it comes in the ANSI code page
// in use, as every text.
TEST(ExcelFileTest, ATextsBeginningEndsBetweenCharacters)
{
    TempDir dir;
    const std::string path = dir.file("long.xlsx");
    ASSERT_TRUE(sheetfiles::WriteXlsx(path, Rows{{"王五ab赵六"}}));
    ExcelFile file;
    ASSERT_TRUE(file.OpenWorkbook(path.c_str()) && file.LoadSheet());
    EXPECT_EQ(file.GetCellText(1, 1, 0), "");
    EXPECT_EQ(file.GetCellText(1, 1, 5), "王");
    EXPECT_EQ(file.GetCellText(1, 1, 6), "王五");
    EXPECT_EQ(file.GetCellText(1, 1, 10), "王五ab");
    EXPECT_EQ(file.GetCellText(1, 1, 100), "王五ab赵六");
    EXPECT_EQ(file.GetCellText(1, 2, 5), "");
    ASSERT_TRUE(SetAnsiCodePage(CP_GBK));
    const CString gbk = file.GetCellText(1, 1, 8);
    SetAnsiCodePage(CP_UTF8);
    EXPECT_EQ(gbk, CString(ConvertCodePage(CP_UTF8, CP_GBK, "王五ab")));
}

// Beyond the stated limits (65,536 rows, 1,000,000 values, 64 MB of text)
// a sheet is refused; just within them it is read.
TEST(ExcelFileTest, RefusesSheetsBeyondTheLimits)
{
    TempDir dir;
    ExcelFile file;
    const std::string last = dir.file("last.xlsx");
    ASSERT_TRUE(sheetfiles::WriteHandMadeXlsx(last, sheetfiles::FarApartCells(1, 65536)));
    ASSERT_TRUE(file.OpenWorkbook(last.c_str()));
    ASSERT_TRUE(file.LoadSheet());
    EXPECT_EQ(file.GetRowCount(), 65536);

    const std::string beyond = dir.file("beyond.xlsx");
    ASSERT_TRUE(sheetfiles::WriteHandMadeXlsx(beyond, sheetfiles::FarApartCells(1, 65537)));
    ASSERT_TRUE(file.OpenWorkbook(beyond.c_str()));
    EXPECT_FALSE(file.LoadSheet());
    EXPECT_EQ(file.GetRowCount(), 0);

    // Nine different texts of 8 MB each.
    std::string items, cells;
    for (int i = 0; i < 9; ++i) {
        items += "<si><t>" + std::string(8u << 20, static_cast<char>('a' + i)) + "</t></si>";
        cells += "<row r='" + std::to_string(i + 1) + "'><c r='A" + std::to_string(i + 1) + "' t='s'><v>" +
                 std::to_string(i) + "</v></c></row>";
    }
    const std::string texts = dir.file("texts.xlsx");
    ASSERT_TRUE(sheetfiles::WriteHandMadeXlsx(texts, cells, items));
    ASSERT_TRUE(file.OpenWorkbook(texts.c_str()));
    EXPECT_FALSE(file.LoadSheet());

    // More values than the limit, in a sheet within the rows.
    std::string many;
    for (int r = 1; r <= 62500; ++r) {
        many += "<row r='" + std::to_string(r) + "'>";
        for (int c = 0; c < 17; ++c) many += "<c><v>1</v></c>";
        many += "</row>";
    }
    const std::string full = dir.file("full.xlsx");
    ASSERT_TRUE(sheetfiles::WriteHandMadeXlsx(full, many));
    ASSERT_TRUE(file.OpenWorkbook(full.c_str()));
    EXPECT_FALSE(file.LoadSheet());
}

}  // namespace
