/*
 * Reads workbooks and offers their first worksheet as cells that can be read, changed and saved
 * again. Files whose first bytes match the zip signature are read directly: expat parses the
 * workbook, relationship, style, shared-string and worksheet entries. Files matching the other
 * signature are handed to a separate reader program, whose records come back through a pipe and
 * are decoded by AnswerReader. Every sheet ends up as the same row → column → Cell map, with
 * 1-based numbers. The calls go in this order: OpenWorkbook lists the sheets, LoadSheet reads the
 * first one, GetCellText and SetCellText work on it, and SaveAs reads any unread sheets and then
 * writes them all with libxlsxwriter. Both ways of reading enforce the same kMaxRows, kMaxValues
 * and kMaxTextBytes limits.
 */
#include "platform/ExcelFile.h"

#include "platform/ExcelFileXls.h"
#include "platform/codepage.h"
#include "platform/xlsreader/XlsRead.h"

#include <expat.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to posix_spawn in Run, so the reader program gets this process's environment.
extern char** environ;

namespace {

// ---------------------------------------------------------------- dates

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Counts years from March, so the leap day falls at the end of the year. Trace for 1970-01-01:
    // y=1969, era=4, yoe=369, doy=306, doe=135080; 4*146097+135080 = 719468, and subtracting
    // 719468 gives 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil: day 0 gives 1970-01-01 and day -25569 gives 1899-12-30. Each
// 400-year era is 146097 days.
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

// Day 0 of the 1900 date system is 1899-12-30 once the day that system
// counts for 1900-02-29 (day 60, a day that never was) is left out.
constexpr long long kEpoch1900 = -25569;  // 1899-12-30
// This is 1462 days after kEpoch1900. SheetXml adds that offset so that 1904-system dates are kept
// as 1900-system day numbers.
constexpr long long kEpoch1904 = -24107;  // 1904-01-01

// The day number of a "YYYY-MM-DD..." text (1900 system); false when the
// text does not start with a date.
bool SerialFromDateText(const char* text, double& serial)
{
    int y = 0, m = 0, d = 0;
    // Only the leading date is scanned, so "2024-05-06T10:00" gives the serial of its date and
    // drops the time. Worked: "1900-01-01" is 2 days after the epoch, then shifted to 1.
    // "1900-03-01" is 61 days after it and stays 61.
    if (!text || std::sscanf(text, "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    long long days = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) - kEpoch1900;
    if (days < 61) days -= 1;  // before the day that never was
    serial = static_cast<double>(days);
    return true;
}

// The text of a number cell: no decimals, as "%0.0f" writes it.
CString NumberText(double number)
{
    // Whole numbers (mobile numbers among them) are the common case: their
    // digits without the float formatter.
    if (std::fabs(number) < 9.0e15 && number == std::floor(number)) {
        // The 9.0e15 bound keeps the value inside the range where doubles hold whole numbers
        // exactly and where the cast to long long cannot overflow. 24 characters fit any such
        // number with its sign.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(number)).ptr;
        CString text(digits, static_cast<int>(end - digits));
        // For -0.0, to_chars writes "0" while "%0.0f" writes "-0"; this keeps both paths giving
        // the same text.
        if (text == "0" && std::signbit(number)) text = "-0";
        return text;
    }
    CString text;
    // Fractions and very large values are left to printf's rounding: 3.25 gives "3", and 1e20
    // gives all twenty-one digits.
    text.Format("%0.0f", number);
    return text;
}

// ---------------------------------------------------------------- format codes

// Number formats that show dates or times: the built-in ones (including the
// ones East Asian versions number 27 to 36 and 50 to 58) and custom codes
// holding a date or time letter outside quoted text, escapes and brackets.
bool IsDateFormatId(int id)
{
    // A test on built-in ids only. Ids from 164 upward are custom codes, and StylesXml checks
    // those through IsDateFormatCode.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Examples: "yyyy-mm-dd" is true at its first 'y'. "[Red]0.00" is false, because the bracket is
// skipped. "\"day\" 0" is false, because the quoted letters are skipped. "0;d" is false, because
// the scan stops at ';'. "General" holds none of the letters, so it is false.
bool IsDateFormatCode(const std::string& code)
{
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            if (c == '"') quoted = false;
            continue;
        }
        switch (c) {
        case '"': quoted = true; break;
        case '\\':
        case '_':
        // Skipping one extra character keeps an escaped or padded letter, such as the 'd' in "\d",
        // from counting as a date code.
        case '*': ++i; break;  // the next character is shown or padded, not a code
        case '[': {
            const size_t end = code.find(']', i);
            // A bracket that is never closed makes the whole code not a date.
            if (end == std::string::npos) return false;
            i = end;
            break;
        }
        case ';': return false;  // only the first section decides
        case 'y': case 'Y': case 'm': case 'M': case 'd': case 'D':
        case 'h': case 'H': case 's': case 'S':
            return true;
        default: break;
        }
    }
    return false;
}

// ---------------------------------------------------------------- archive entries

// Reads one entry of an archive in chunks into an expat parser: false when
// the entry is missing, does not inflate, or is not well-formed XML.
bool ParseEntry(zip_t* zip, const std::string& name, XML_Parser parser)
{
    // A missing entry fails here before any parsing starts, so callers cannot tell a missing entry
    // from one that is not well-formed.
    zip_file_t* file = zip_fopen(zip, name.c_str(), 0);
    if (!file) return false;
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        // The last call, with zero bytes, tells expat the input is complete so that it reports
        // elements left unclosed. A handler that called XML_StopParser also shows up here as an
        // error.
        if (XML_Parse(parser, buffer, static_cast<int>(n), n == 0) == XML_STATUS_ERROR) {
            ok = false;
            break;
        }
        if (n == 0) break;
    }
    zip_fclose(file);
    return ok;
}

// An element name without its namespace prefix.
const char* LocalName(const XML_Char* name)
{
    // Element and attribute names alike: "x:sheet" gives "sheet", and "r:id" gives "id".
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

const char* Attribute(const XML_Char** attrs, const char* local)
{
    // expat passes attributes as name/value pairs ending in a null name. The first attribute whose
    // local name matches wins, whatever its prefix.
    for (int i = 0; attrs[i]; i += 2)
        if (std::strcmp(LocalName(attrs[i]), local) == 0) return attrs[i + 1];
    return nullptr;
}

// What every parse context has: the parser running it, so that a handler can
// stop the parse.
struct XmlContext {
    XML_Parser parser = nullptr;
};

// Runs expat over an entry with handlers given as lambdas on a context.
template <class Context>
bool ParseWith(zip_t* zip, const std::string& name, Context& ctx)
{
    // Context must provide Start, End and Text and derive from XmlContext. The lambdas capture
    // nothing, so they convert to the C function pointers expat expects.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) return false;
    // Stored so that a context's Stop can call XML_StopParser; the parse then ends with an error
    // and ParseWith returns false.
    ctx.parser = parser;
    XML_SetUserData(parser, &ctx);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* el, const XML_Char** attrs) {
            static_cast<Context*>(data)->Start(LocalName(el), attrs);
        },
        [](void* data, const XML_Char* el) { static_cast<Context*>(data)->End(LocalName(el)); });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
        static_cast<Context*>(data)->Text(s, len);
    });
    const bool ok = ParseEntry(zip, name, parser);
    XML_ParserFree(parser);
    return ok;
}

// xl/workbook.xml: the worksheets in order (name, relationship id) and the
// date system.
struct WorkbookXml : XmlContext {
    // Sheets stay in document order, which is the order m_sheets takes. A missing name or id is
    // kept as an empty string.
    std::vector<std::pair<std::string, std::string>> sheets;
    bool date1904 = false;
    void Start(const char* el, const XML_Char** attrs)
    {
        if (std::strcmp(el, "sheet") == 0) {
            const char* name = Attribute(attrs, "name");
            // Matching by local name makes this pick up the namespaced r:id attribute of <sheet>.
            const char* id = Attribute(attrs, "id");
            sheets.emplace_back(name ? name : "", id ? id : "");
        } else if (std::strcmp(el, "workbookPr") == 0) {
            const char* v = Attribute(attrs, "date1904");
            date1904 = v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
        }
    }
    void End(const char*) {}
    void Text(const char*, int) {}
};

// xl/_rels/workbook.xml.rels: relationship id to target.
struct RelsXml : XmlContext {
    // If an Id appears twice, the later Relationship replaces the earlier one.
    std::map<std::string, std::string> targets;
    void Start(const char* el, const XML_Char** attrs)
    {
        if (std::strcmp(el, "Relationship") != 0) return;
        const char* id = Attribute(attrs, "Id");
        const char* target = Attribute(attrs, "Target");
        if (id && target) targets[id] = target;
    }
    void End(const char*) {}
    void Text(const char*, int) {}
};

// xl/sharedStrings.xml: the texts of <si> items; phonetic runs are left out.
// More items than a sheet can hold values, or more text than the limit,
// stop the reading.
struct SharedStringsXml : XmlContext {
    std::vector<std::string> strings;
    bool inItem = false, inText = false;
    // A nesting depth rather than a flag, so that <t> anywhere inside a <rPh> stays excluded.
    int phonetic = 0;
    size_t bytes = 0;
    bool tooLarge = false;
    void Stop()
    {
        tooLarge = true;
        XML_StopParser(parser, XML_FALSE);
    }
    void Start(const char* el, const XML_Char**)
    {
        if (std::strcmp(el, "si") == 0) {
            inItem = true;
            // Stopping before adding the item keeps the list at kMaxValues items at most.
            if (strings.size() >= ExcelFile::kMaxValues) return Stop();
            strings.emplace_back();
        } else if (std::strcmp(el, "rPh") == 0) {
            ++phonetic;
        } else if (std::strcmp(el, "t") == 0) {
            // A <t> outside any <si>, or inside a phonetic run, collects nothing.
            inText = inItem && phonetic == 0;
        }
    }
    void End(const char* el)
    {
        if (std::strcmp(el, "si") == 0) inItem = false;
        else if (std::strcmp(el, "rPh") == 0) --phonetic;
        else if (std::strcmp(el, "t") == 0) inText = false;
    }
    void Text(const char* s, int len)
    {
        if (!inText || tooLarge) return;
        // Counts only the text that is kept. ReadSheet passes this total on as the starting
        // textBytes of every sheet.
        bytes += static_cast<size_t>(len);
        if (bytes > ExcelFile::kMaxTextBytes) return Stop();
        strings.back().append(s, static_cast<size_t>(len));
    }
};

// xl/styles.xml: which cell formats (<cellXfs> entries, by index) show dates.
struct StylesXml : XmlContext {
    // Filled from <numFmts>, which comes before <cellXfs> in the file. An xf can only be matched
    // to custom codes that have already been seen.
    std::set<int> customDates;  // custom number format ids with a date code
    // Indexed by the position of the xf within <cellXfs>, which is the number a cell's s attribute
    // names. xf entries in <cellStyleXfs> are not counted, because inCellXfs is false there.
    std::vector<bool> dateXf;
    bool inCellXfs = false;
    void Start(const char* el, const XML_Char** attrs)
    {
        if (std::strcmp(el, "numFmt") == 0) {
            const char* id = Attribute(attrs, "numFmtId");
            const char* code = Attribute(attrs, "formatCode");
            if (id && code && IsDateFormatCode(code)) customDates.insert(std::atoi(id));
        } else if (std::strcmp(el, "cellXfs") == 0) {
            inCellXfs = true;
        } else if (inCellXfs && std::strcmp(el, "xf") == 0) {
            const char* id = Attribute(attrs, "numFmtId");
            const int n = id ? std::atoi(id) : 0;
            dateXf.push_back(IsDateFormatId(n) || customDates.count(n) > 0);
        }
    }
    void End(const char* el)
    {
        if (std::strcmp(el, "cellXfs") == 0) inCellXfs = false;
    }
    void Text(const char*, int) {}
};

// The column (1-based) of a reference such as "AB12"; 0 when there is none.
long ColumnOfReference(const char* ref)
{
    // Reads base-26 letters and stops at the first digit. "AB12" gives 1, then 1*26+2 = 28. "XFD"
    // gives 16384, the last column; anything beyond it returns 0, so SheetXml falls back to the
    // next column.
    long col = 0;
    for (; *ref; ++ref) {
        const char c = *ref;
        if (c >= 'A' && c <= 'Z') col = col * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z') col = col * 26 + (c - 'a' + 1);
        else break;
        if (col > 16384) return 0;
    }
    return col;
}

}  // namespace

// ---------------------------------------------------------------- the open workbook

struct ExcelFile::Source {
    std::string path;
    bool xls = false;
    // .xls: the first worksheet, read with the list of worksheets, until
    // LoadSheet takes it.
    std::unique_ptr<excelxls::Answer> xlsFirst;
    // Stays open from OpenWorkbook to Close, because worksheets, styles and strings are read from
    // it on demand.
    zip_t* zip = nullptr;
    bool date1904 = false;
    // The styles and shared strings are parsed on the first ReadSheet and then reused by every
    // sheet of the workbook.
    bool stylesRead = false, stringsRead = false;
    std::vector<bool> dateXf;
    // Cells of type "s" point at these shared strings instead of copying them, so a text used in
    // many cells is stored once.
    std::vector<std::shared_ptr<const std::string>> strings;
    // The total kept by SharedStringsXml; it counts toward each sheet's text limit.
    size_t stringBytes = 0;

    // zip_discard closes the archive without writing anything back to it.
    ~Source()
    {
        if (zip) zip_discard(zip);
    }
};

namespace {

// xl/worksheets/sheetN.xml: the cells of <sheetData>.
struct SheetXml : XmlContext {
    // Points at the Sheet's own map, so Store writes the cells straight into the sheet being read.
    std::map<long, std::map<long, ExcelFile::Cell>>* rows = nullptr;
    const std::vector<bool>* dateXf = nullptr;
    const std::vector<std::shared_ptr<const std::string>>* strings = nullptr;
    bool date1904 = false;
    size_t textBytes = 0;  // the workbook's shared texts, then the inline ones
    size_t values = 0;

    // Used when a row or cell has no usable reference: each one then follows the previous one,
    // starting at row 1 and column 1.
    long row = 0, nextRow = 1, col = 0, nextCol = 1;
    std::string type;
    int style = 0;
    bool inCell = false, inValue = false, inInline = false, inText = false;
    std::string value;

    void Start(const char* el, const XML_Char** attrs)
    {
        if (std::strcmp(el, "row") == 0) {
            const char* r = Attribute(attrs, "r");
            // Examples: r="5" gives row 5 and sets nextRow to 6. A missing r, or one of 0 or over
            // 1048576, takes nextRow. Each new row starts its columns again at 1.
            row = r ? std::atol(r) : nextRow;
            if (row < 1 || row > 1048576) row = nextRow;
            nextRow = row + 1;
            nextCol = 1;
        } else if (std::strcmp(el, "c") == 0) {
            const char* r = Attribute(attrs, "r");
            // A reference with no letters, or past column 16384, gives 0 here and so takes
            // nextCol.
            col = r ? ColumnOfReference(r) : 0;
            if (col < 1) col = nextCol;
            nextCol = col + 1;
            const char* t = Attribute(attrs, "t");
            // A cell without a t attribute is a number.
            type = t ? t : "n";
            const char* s = Attribute(attrs, "s");
            style = s ? std::atoi(s) : 0;
            inCell = true;
            value.clear();
        } else if (inCell && std::strcmp(el, "v") == 0) {
            inValue = true;
        } else if (inCell && std::strcmp(el, "is") == 0) {
            inInline = true;
        } else if (inInline && std::strcmp(el, "t") == 0) {
            inText = true;
        }
    }

    void End(const char* el)
    {
        if (std::strcmp(el, "v") == 0) inValue = false;
        else if (std::strcmp(el, "t") == 0) inText = false;
        else if (std::strcmp(el, "is") == 0) inInline = false;
        else if (std::strcmp(el, "c") == 0) {
            inCell = false;
            // The value is stored only at </c>, once all of its <v> or <is> text has arrived.
            Store();
        }
    }

    void Text(const char* s, int len)
    {
        // Text split over several calls, or over several rich-text runs within <is>, is joined
        // into one value.
        if (inValue || inText) value.append(s, static_cast<size_t>(len));
    }

    // A sheet beyond the limits stops the reading.
    bool tooLarge = false;
    void Stop()
    {
        tooLarge = true;
        XML_StopParser(parser, XML_FALSE);
    }

    // Cells that cannot be read are dropped without stopping the parse. Only the limits stop it.
    void Store()
    {
        if (tooLarge || row < 1 || col < 1 || col > 16384) return;
        ExcelFile::Cell cell;
        if (type == "s") {
            char* end = nullptr;
            const long index = std::strtol(value.c_str(), &end, 10);
            // The index must be all digits that form a valid index into the shared strings. A
            // missing or out-of-range index leaves the cell empty.
            if (end == value.c_str() || index < 0 || static_cast<size_t>(index) >= strings->size()) return;
            cell.kind = ExcelFile::Cell::Text;
            cell.text = (*strings)[static_cast<size_t>(index)];  // shared, not copied
        } else if (type == "inlineStr" || type == "str") {
            // Counts on from the shared-string total, so shared and inline text together stay
            // within kMaxTextBytes.
            textBytes += value.size();
            if (textBytes > ExcelFile::kMaxTextBytes) return Stop();
            cell.kind = ExcelFile::Cell::Text;
            cell.text = std::make_shared<const std::string>(value);
        } else if (type == "d") {
            // A date text that does not parse leaves the cell empty, not a number.
            if (!SerialFromDateText(value.c_str(), cell.number)) return;
            cell.kind = ExcelFile::Cell::Date;
        } else if (type == "n" || type == "b") {
            if (value.empty()) return;
            char* end = nullptr;
            cell.number = std::strtod(value.c_str(), &end);
            // Infinities and NaN are dropped. A boolean cell ("b") becomes the number 0 or 1.
            if (end == value.c_str() || !std::isfinite(cell.number)) return;
            const bool date =
                type == "n" && style >= 0 && static_cast<size_t>(style) < dateXf->size() && (*dateXf)[static_cast<size_t>(style)];
            if (date) {
                cell.kind = ExcelFile::Cell::Date;
                // For example, serial 0 in the 1904 system (1904-01-01) is kept as 1462.
                if (date1904) cell.number += 1462;  // kept as a 1900-system day number
            } else {
                cell.kind = ExcelFile::Cell::Number;
            }
        } else {
            return;  // errors ("e") and unknown kinds stay empty
        }
        // The row limit is checked only once a value is known, so empty cells in distant rows do
        // not stop the reading.
        if (row > ExcelFile::kMaxRows) return Stop();
        ExcelFile::Cell& slot = (*rows)[row][col];
        // Only a newly filled position counts toward kMaxValues. A reference repeated within the
        // sheet replaces the earlier cell without counting twice.
        if (slot.kind == ExcelFile::Cell::Empty && ++values > ExcelFile::kMaxValues) return Stop();
        slot = std::move(cell);
    }
};

// The archive path of a relationship target of xl/workbook.xml.
std::string PartOfTarget(const std::string& target)
{
    // Examples: "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and "/xl/s.xml" gives
    // "xl/s.xml".
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string path = "xl/" + target;
    // Resolve "../" steps.
    size_t up;
    while ((up = path.find("/../")) != std::string::npos) {
        const size_t prev = path.rfind('/', up - 1);
        // Removes the folder before each "/../". "xl/a/../b.xml" gives "xl/b.xml".
        // "xl/../foo/x.xml" has no earlier '/', so everything through "/../" goes and "foo/x.xml"
        // is left.
        path.erase(prev == std::string::npos ? 0 : prev + 1, up + 4 - (prev == std::string::npos ? 0 : prev + 1));
    }
    return path;
}

// Input shorter than n never matches, so a file of fewer than eight bytes is rejected.
bool StartsWith(const std::string& bytes, const char* magic, size_t n)
{
    return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

}  // namespace

ExcelFile::ExcelFile() = default;
ExcelFile::~ExcelFile() = default;

// After Close, every reading call returns empty results and SaveAs fails until another
// OpenWorkbook succeeds.
void ExcelFile::Close()
{
    m_source.reset();
    m_sheets.clear();
    m_loaded = -1;
}

bool ExcelFile::OpenWorkbook(const CString& path)
{
    // Any earlier workbook is dropped first, so a failed open leaves the object closed and not
    // half-open.
    Close();
    // The kind of file is told by its first bytes.
    std::string head;
    // Only the first eight bytes are read to tell the two kinds of file apart. An unreadable file
    // fails here.
    if (FILE* f = std::fopen(path.GetString(), "rb")) {
        char bytes[8];
        const size_t n = std::fread(bytes, 1, sizeof bytes, f);
        head.assign(bytes, n);
        std::fclose(f);
    } else {
        return false;
    }
    auto source = std::make_unique<Source>();
    source->path = path.str();

    // One run of the reader gives both the sheet names and the cells of sheet 0, so that LoadSheet
    // needs no second run.
    if (StartsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        // Read by the reader program: the list of worksheets with the first
        // one, which LoadSheet takes.
        auto answer = std::make_unique<excelxls::Answer>();
        // A reader that fails, a file that does not open, or a workbook without sheets all count
        // as not a workbook.
        if (!excelxls::Run(excelxls::ReaderProgram(), source->path, 0, excelxls::kDeadlineMs, *answer) ||
            !answer->opened || answer->names.empty())
            return false;
        for (std::string& name : answer->names) {
            Sheet sheet;
            sheet.name = std::move(name);
            m_sheets.push_back(std::move(sheet));
        }
        // The names were moved out above. Clearing them leaves only the first sheet's cells held
        // in xlsFirst.
        answer->names.clear();
        source->xls = true;
        source->xlsFirst = std::move(answer);
    } else if (StartsWith(head, "PK\x03\x04", 4)) {
        int error = 0;
        source->zip = zip_open(path.GetString(), ZIP_RDONLY, &error);
        if (!source->zip) return false;
        WorkbookXml workbook;
        // A zip without a readable workbook entry, or one that lists no sheets, is rejected.
        if (!ParseWith(source->zip, "xl/workbook.xml", workbook) || workbook.sheets.empty()) {
            m_sheets.clear();
            return false;
        }
        source->date1904 = workbook.date1904;
        RelsXml rels;
        // The relationships are optional; without them every sheet uses the default part name
        // below.
        ParseWith(source->zip, "xl/_rels/workbook.xml.rels", rels);
        for (size_t i = 0; i < workbook.sheets.size(); ++i) {
            Sheet sheet;
            sheet.name = workbook.sheets[i].first;
            auto it = rels.targets.find(workbook.sheets[i].second);
            // An unmatched id falls back to "xl/worksheets/sheetN.xml", with N counted from 1 in
            // workbook order.
            sheet.part = it != rels.targets.end() ? PartOfTarget(it->second)
                                                  : "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
            m_sheets.push_back(std::move(sheet));
        }
    } else {
        return false;
    }
    // Set only on success, so m_source being non-null also means m_sheets is not empty.
    m_source = std::move(source);
    return true;
}

// Fills one sheet's cells from whichever source the workbook has. The sheet is marked loaded only
// on success; on failure its rows are left empty.
bool ExcelFile::ReadSheet(size_t index, Sheet& sheet)
{
    sheet.rows.clear();
    sheet.loaded = false;
    if (!m_source) return false;
    Source& src = *m_source;
    if (src.xls) {
        std::unique_ptr<excelxls::Answer> answer;
        // The answer from OpenWorkbook is used once, because the move empties xlsFirst. Reading
        // sheet 0 again runs the reader again, as every other index does.
        if (index == 0) answer = std::move(src.xlsFirst);
        if (!answer) {
            answer = std::make_unique<excelxls::Answer>();
            if (!excelxls::Run(excelxls::ReaderProgram(), src.path, static_cast<unsigned>(index), excelxls::kDeadlineMs,
                               *answer))
                return false;
        }
        // An answer that reached its end but reported the sheet too large or unreadable still
        // fails.
        if (!answer->opened || answer->sheet != excelxls::Answer::Read) return false;
        sheet.rows = std::move(answer->rows);
    } else if (src.zip) {
        if (!src.stylesRead) {
            StylesXml styles;
            // The result is ignored: without styles dateXf stays empty, and every number stays a
            // number.
            ParseWith(src.zip, "xl/styles.xml", styles);  // no styles: nothing is a date
            src.dateXf = std::move(styles.dateXf);
            src.stylesRead = true;
        }
        if (!src.stringsRead) {
            SharedStringsXml strings;
            // A workbook without a shared-strings entry reads with no strings, and its "s" cells
            // stay empty. One whose entry fails or is too large fails the sheet. stringsRead then
            // stays false, so the next call tries again.
            if (zip_name_locate(src.zip, "xl/sharedStrings.xml", 0) >= 0 &&
                (!ParseWith(src.zip, "xl/sharedStrings.xml", strings) || strings.tooLarge))
                return false;
            src.strings.reserve(strings.strings.size());
            for (std::string& text : strings.strings)
                src.strings.push_back(std::make_shared<const std::string>(std::move(text)));
            src.stringBytes = strings.bytes;
            src.stringsRead = true;
        }
        // Each sheet gets its own parser, but the styles, shared strings and date system come from
        // the workbook.
        SheetXml parser;
        parser.rows = &sheet.rows;
        parser.dateXf = &src.dateXf;
        parser.strings = &src.strings;
        parser.date1904 = src.date1904;
        parser.textBytes = src.stringBytes;
        // Cells read before a failure are discarded, so a sheet is never left partly filled.
        if (!ParseWith(src.zip, sheet.part, parser) || parser.tooLarge) {
            sheet.rows.clear();
            return false;
        }
    } else {
        return false;
    }
    sheet.loaded = true;
    return true;
}

// Only the first worksheet is ever made the current one.
bool ExcelFile::LoadSheet()
{
    m_loaded = -1;
    if (!m_source || m_sheets.empty()) return false;
    if (!ReadSheet(0, m_sheets[0])) return false;
    m_loaded = 0;
    return true;
}

// The highest row number that holds a cell, not the number of rows that hold one: cells only in
// row 5 give 5.
long ExcelFile::GetRowCount() const
{
    if (m_loaded < 0) return 0;
    const auto& rows = m_sheets[static_cast<size_t>(m_loaded)].rows;
    return rows.empty() ? 0 : rows.rbegin()->first;
}

// The highest column holding a cell in any row, found by scanning every row's last entry.
long ExcelFile::GetColumnCount() const
{
    if (m_loaded < 0) return 0;
    long n = 0;
    for (const auto& row : m_sheets[static_cast<size_t>(m_loaded)].rows)
        if (!row.second.empty()) n = std::max(n, row.second.rbegin()->first);
    return n;
}

// Example: serial 59 is below 61, so it becomes 60 days; 60 + kEpoch1900 is 1900-02-28. Serial 61
// becomes 1900-03-01. In the 1904 system, serial 0 gives 1904-01-01.
CString ExcelFile::DateText(double serial, bool date1904)
{
    // Sheets hold dates from their epoch up to 9999-12-31 (day 2958465 of
    // the 1900 system); a day number outside that, which only a damaged or
    // made-up file holds, is shown as the number it is.
    if (!(serial >= 0 && serial < 2958466)) return NumberText(serial);
    // The fraction holds the time of day, which the text leaves out.
    long long days = static_cast<long long>(std::floor(serial));
    if (date1904) {
        days += kEpoch1904;
    } else {
        if (days < 61) days += 1;  // before the day that never was
        days += kEpoch1900;
    }
    long long y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    CString text;
    text.Format("%04lld-%02u-%02u", y, m, d);
    return text;
}

// An empty CString stands both for an empty cell and for a missing sheet or cell.
CString ExcelFile::GetCellText(long row, long column, size_t maxBytes) const
{
    if (m_loaded < 0 || row < 1 || column < 1) return CString();
    const Sheet& sheet = m_sheets[static_cast<size_t>(m_loaded)];
    const auto cells = sheet.rows.find(row);
    if (cells == sheet.rows.end()) return CString();
    const auto found = cells->second.find(column);
    if (found == cells->second.end()) return CString();
    const Cell& cell = found->second;
    CString text;
    switch (cell.kind) {
    case Cell::Number: text = NumberText(cell.number); break;
    // Cells from an .xls answer; their numbers are whole and fit in int32_t, so the cast keeps
    // them as they are.
    case Cell::Integer: text.Format("%d", static_cast<int>(cell.number)); break;
    case Cell::Date: text = DateText(cell.number); break;
    case Cell::Text:
        if (cell.text) {
            const std::string& whole = *cell.text;
            size_t length = whole.size();
            // Cuts within maxBytes without splitting a UTF-8 character. For "aé" (61 C3 A9) and
            // maxBytes 2, whole[2] is a continuation byte, so the length drops to 1 and "a" is
            // returned.
            if (length > maxBytes) {
                length = maxBytes;
                // Back to the start of the character the cut fell into.
                while (length > 0 && (static_cast<unsigned char>(whole[length]) & 0xC0) == 0x80) --length;
            }
            const CString utf8(whole.data(), static_cast<int>(length));
            // Cell texts are kept in UTF-8. Callers get them in the active code page unless that
            // code page is UTF-8 itself.
            text = GetACP() == CP_UTF8 ? utf8 : Utf8ToAnsi(utf8);
        }
        break;
    case Cell::Empty: break;
    }
    return text;
}

// Writes go to the current sheet only. A position outside the sheet limits is ignored without a
// report.
void ExcelFile::SetCellText(long row, long column, const CString& text)
{
    if (m_loaded < 0 || row < 1 || column < 1 || row > 1048576 || column > 16384) return;
    Sheet& sheet = m_sheets[static_cast<size_t>(m_loaded)];
    // Empty text removes the cell, and the row too once it is empty, so GetRowCount and
    // GetColumnCount can shrink.
    if (text.IsEmpty()) {
        auto cells = sheet.rows.find(row);
        if (cells == sheet.rows.end()) return;
        cells->second.erase(column);
        if (cells->second.empty()) sheet.rows.erase(cells);
        return;
    }
    Cell& cell = sheet.rows[row][column];
    cell = Cell();
    cell.kind = Cell::Text;
    // Stored as UTF-8, the way GetCellText expects it. A cell set this way is always text, even
    // when it holds digits.
    cell.text = std::make_shared<const std::string>(GetACP() == CP_UTF8 ? text.str() : AnsiToUtf8(text).str());
}

// Writes a new workbook with every sheet of the open one, with numbers, dates and texts kept as
// such. On any failure no file is left at path.
bool ExcelFile::SaveAs(const CString& path)
{
    if (!m_source || m_sheets.empty()) return false;
    // Every worksheet goes into the new workbook: read the ones not read yet.
    for (size_t i = 0; i < m_sheets.size(); ++i)
        if (!m_sheets[i].loaded && !ReadSheet(i, m_sheets[i])) return false;

    // The bitwise copy of zeros leaves every other option at libxlsxwriter's default.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(path.GetString(), &options);
    if (!book) return false;
    lxw_format* dateFormat = workbook_add_format(book);
    // One format is shared by all date cells, so dates are written as day numbers and shown as
    // dates.
    format_set_num_format(dateFormat, "yyyy-mm-dd");

    std::set<std::string> used;
    bool ok = true;
    for (size_t i = 0; i < m_sheets.size() && ok; ++i) {
        const Sheet& sheet = m_sheets[i];
        // Names must be unique and valid in the new workbook.
        std::string name = sheet.name;
        // Example: two sheets both named "Data" give "Data" and "Sheet2". If "Sheet2" is already
        // taken, "_" is appended until the name is unused, giving "Sheet2_".
        if (name.empty() || workbook_validate_sheet_name(book, name.c_str()) != LXW_NO_ERROR || used.count(name))
            name = "Sheet" + std::to_string(i + 1);
        while (used.count(name)) name += "_";
        used.insert(name);
        lxw_worksheet* ws = workbook_add_worksheet(book, name.c_str());
        if (!ws) {
            ok = false;
            break;
        }
        for (auto r = sheet.rows.begin(); r != sheet.rows.end() && ok; ++r) {
            for (const auto& entry : r->second) {
                const Cell& cell = entry.second;
                // The maps are 1-based and libxlsxwriter counts from 0, so row 1, column 1 becomes
                // (0, 0).
                const lxw_row_t row = static_cast<lxw_row_t>(r->first - 1);
                const lxw_col_t col = static_cast<lxw_col_t>(entry.first - 1);
                lxw_error err = LXW_NO_ERROR;
                switch (cell.kind) {
                case Cell::Number:
                case Cell::Integer: err = worksheet_write_number(ws, row, col, cell.number, nullptr); break;
                // Dates are kept as 1900-system day numbers, which is what the new workbook uses.
                case Cell::Date: err = worksheet_write_number(ws, row, col, cell.number, dateFormat); break;
                case Cell::Text:
                    if (cell.text) err = worksheet_write_string(ws, row, col, cell.text->c_str(), nullptr);
                    break;
                case Cell::Empty: break;
                }
                if (err != LXW_NO_ERROR) ok = false;
            }
        }
    }
    // workbook_close writes the file and frees the workbook, so it runs even after a failure.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) ok = false;
    // A failed save deletes whatever was written, so no partial file stays at path.
    if (!ok) std::remove(path.GetString());
    return ok;
}

// ---------------------------------------------------------------- the .xls reader

namespace excelxls {
namespace {

// Little-endian: the bytes 01 00 00 00 give 1.
uint32_t U32At(const char* p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

// Also little-endian: the bytes 10 27 give 10000.
uint16_t U16At(const char* p)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

// Takes the records of an answer (xlsreader/XlsRead.h) as they come, into an
// Answer, holding what a sheet within ExcelFile's limits holds and no more:
// a reader that goes beyond them, or writes anything but the records in
// their order, is not to be believed.
class AnswerReader {
public:
    // Resets the target at once, so that nothing from an earlier answer mixes with this one.
    explicit AnswerReader(Answer& answer) : m_answer(answer) { m_answer = Answer(); }

    // The next bytes: false once the answer is malformed or beyond the limits.
    bool Take(const char* data, size_t n)
    {
        // Once the answer has failed, later bytes are refused, so the caller can stop reading.
        if (m_failed) return false;
        m_pending.append(data, n);
        size_t at = 0;
        while (at < m_pending.size()) {
            // Each pass consumes one whole record. A record split across reads waits in m_pending
            // for the rest.
            const size_t used = Record(m_pending.data() + at, m_pending.size() - at);
            if (m_failed) {
                m_answer = Answer();
                m_pending.clear();
                return false;
            }
            // A return of 0 without m_failed means the record is not yet complete.
            if (used == 0) break;  // the rest of a record is still to come
            at += used;
        }
        // Only the incomplete tail is kept, so m_pending never holds more than one unfinished
        // record.
        m_pending.erase(0, at);
        return true;
    }

    // The whole answer came, and nothing after it.
    bool Complete() const { return !m_failed && m_ended && m_pending.empty(); }

private:
    // Returning 0 lets the record parser fail and stop in one step.
    size_t Fail()
    {
        m_failed = true;
        return 0;
    }

    // The length of the record at `p` once it is whole, 0 until then.
    size_t Record(const char* p, size_t n)
    {
        using namespace xlsread;
        // After the end record, any further byte makes the answer malformed.
        if (m_ended) return Fail();
        const uint8_t tag = static_cast<uint8_t>(p[0]);
        switch (tag) {
        case kOpened:
            if (m_answer.opened) return Fail();
            m_answer.opened = true;
            return 1;
        case kName:
        case kText: {
            if (!m_answer.opened) return Fail();
            if (n < 5) return 0;
            // A name or text record is the tag, a 4-byte little-endian length and that many bytes.
            // For example, the name "S1" is 1 + 4 + 2 = 7 bytes.
            const uint32_t length = U32At(p + 1);
            // Told before the bytes come, so that no more is ever held.
            if (tag == kName) {
                // The limits are checked as soon as the length is known, so a record longer than
                // allowed fails before its bytes are held. Names may come only before any text or
                // cell. The text limit is written as a subtraction so that the sum cannot
                // overflow.
                if (m_pastNames || m_answer.names.size() >= kMaxSheets || length > kMaxNameBytes) return Fail();
            } else if (m_texts.size() >= ExcelFile::kMaxValues || length > ExcelFile::kMaxTextBytes - m_textBytes) {
                return Fail();
            }
            // The subtraction cannot wrap, because n is at least 5 here.
            if (n - 5 < length) return 0;
            if (tag == kName) {
                m_answer.names.emplace_back(p + 5, length);
            } else {
                // Once a text has been seen, another name makes the answer fail.
                m_pastNames = true;
                m_textBytes += length;
                m_texts.push_back(std::make_shared<const std::string>(p + 5, length));
            }
            return 5 + static_cast<size_t>(length);
        }
        case kWhole:
        case kNumber:
        case kTextCell:
        case kDate:
        case kTime: {
            if (!m_answer.opened) return Fail();
            // Each cell record is the tag, a 4-byte row and a 2-byte column (7 bytes), then its
            // payload: 4 bytes for a whole number or text index, 8 for a number, 1 length byte
            // plus the text for a date, and none for a time. So a number record is 15 bytes.
            size_t size = 7 + (tag == kWhole || tag == kTextCell ? 4 : tag == kNumber ? 8 : tag == kDate ? 1 : 0);
            if (n < size) return 0;
            if (tag == kDate) {
                // The date text's length is limited before its bytes are awaited.
                const size_t length = static_cast<unsigned char>(p[7]);
                if (length > kMaxDateBytes) return Fail();
                size += length;
                if (n < size) return 0;
            }
            m_pastNames = true;
            const uint32_t row = U32At(p + 1);
            const uint16_t column = U16At(p + 5);
            // Rows arrive 0-based, so a row of kMaxRows would be one past the limit. Every cell
            // record counts toward kMaxValues.
            if (row >= static_cast<uint32_t>(ExcelFile::kMaxRows) || ++m_values > ExcelFile::kMaxValues) return Fail();
            ExcelFile::Cell cell;
            switch (tag) {
            case kWhole:
                cell.kind = ExcelFile::Cell::Integer;
                // Read as signed, so 0xFFFFFFFF gives -1.
                cell.number = static_cast<int32_t>(U32At(p + 7));
                break;
            case kNumber: {
                uint64_t bits = 0;
                // Assembles the 8 little-endian bytes and copies their bits into the double,
                // whatever the host's byte order.
                for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(p[7 + i]);
                std::memcpy(&cell.number, &bits, sizeof bits);
                cell.kind = ExcelFile::Cell::Number;
                break;
            }
            case kTextCell: {
                const uint32_t text = U32At(p + 7);
                // A text cell may only name a text that has already arrived.
                if (text >= m_texts.size()) return Fail();
                cell.kind = ExcelFile::Cell::Text;
                cell.text = m_texts[text];  // shared, not copied
                break;
            }
            case kDate:
                // A date text that does not parse leaves the cell empty, and it is not stored.
                if (SerialFromDateText(std::string(p + 8, size - 8).c_str(), cell.number)) cell.kind = ExcelFile::Cell::Date;
                break;
            default:
                // A time alone is a day number below 1: the day shown is day 0.
                cell.kind = ExcelFile::Cell::Date;
                // DateText then shows serial 0 as 1899-12-31: 0 is below 61, so it becomes day 1,
                // one day after the 1899-12-30 epoch.
                cell.number = 0;
                break;
            }
            if (cell.kind != ExcelFile::Cell::Empty)
                m_answer.rows[static_cast<long>(row) + 1][static_cast<long>(column) + 1] = std::move(cell);
            return size;
        }
        case kEnd: {
            if (n < 2) return 0;
            const uint8_t end = static_cast<uint8_t>(p[1]);
            // An end code beyond kUnreadable, or any end code but kUnreadable before the opened
            // record, is malformed.
            if (end > kUnreadable || (!m_answer.opened && end != kUnreadable)) return Fail();
            m_answer.sheet = end == kSheetRead ? Answer::Read : end == kSheetTooLarge ? Answer::TooLarge : Answer::Unreadable;
            // A sheet that was not read completely keeps none of its cells.
            if (m_answer.sheet != Answer::Read) m_answer.rows.clear();
            m_ended = true;
            return 2;
        }
        default:
            return Fail();
        }
    }

    Answer& m_answer;
    std::string m_pending;  // the beginning of a record still incomplete
    // Indexed by the order of the text records, which is the number kTextCell records use.
    std::vector<std::shared_ptr<const std::string>> m_texts;
    // Running totals that are checked against ExcelFile's limits over the whole answer.
    size_t m_textBytes = 0, m_values = 0;
    // m_pastNames marks that names are over. m_ended marks that the end record came. m_failed is
    // set for good on the first fault.
    bool m_pastNames = false, m_ended = false, m_failed = false;
};

// Waits for the process to end, until `deadline`: true with its status.
bool WaitForEnd(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status)
{
    // Checks every millisecond without blocking, so that the deadline can end the wait. A waitpid
    // result of 0 means the process is still running.
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

// Looks for XlsReader in the folder of the binary or library that contains this function. Without
// a folder, the bare name is used, and posix_spawn takes it as a path relative to the current
// directory, not a search of PATH.
std::string ReaderProgram()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&ReaderProgram), &info) && info.dli_fname) {
        const std::string self = info.dli_fname;
        const size_t slash = self.rfind('/');
        if (slash != std::string::npos) return self.substr(0, slash + 1) + "XlsReader";
    }
    return "XlsReader";
}

// Decodes a complete answer held in memory. Anything short of a whole, well-formed answer gives
// false and an empty Answer.
bool Decode(const std::string& bytes, Answer& answer)
{
    AnswerReader reader(answer);
    if (reader.Take(bytes.data(), bytes.size()) && reader.Complete()) return true;
    answer = Answer();
    return false;
}

// Runs the reader program on one sheet, within deadlineMs for both reading and waiting. True only
// when the answer is complete and the program exited with status 0; otherwise answer is left
// empty.
bool Run(const std::string& program, const std::string& path, unsigned sheet, int deadlineMs, Answer& answer)
{
    using Clock = std::chrono::steady_clock;
    answer = Answer();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    // The answer comes through a pipe that no other program started
    // meanwhile inherits.
    int fds[2];
    // With O_CLOEXEC, the pipe ends close in any program this process starts. The dup2 onto
    // descriptor 1 below makes a copy without that flag, so only the reader keeps the write end.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // The reader's standard input is /dev/null, so it never reads this process's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The reader starts with no signals blocked and every signal at its default, whatever this
    // process has blocked or ignored.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The limits are passed as arguments, so the reader enforces the same kMaxRows, kMaxValues and
    // kMaxTextBytes that AnswerReader checks.
    std::string words[] = {program,
                           path,
                           std::to_string(sheet),
                           std::to_string(ExcelFile::kMaxRows),
                           std::to_string(ExcelFile::kMaxValues),
                           std::to_string(ExcelFile::kMaxTextBytes)};
    char* argv[] = {&words[0][0], &words[1][0], &words[2][0], &words[3][0], &words[4][0], &words[5][0], nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    // The write end was closed in this process above, so the read end sees end of file once the
    // reader closes its output.
    if (spawned != 0) {
        ::close(fds[0]);
        return false;
    }

    // Bytes are decoded as they arrive, so a malformed or oversized answer stops the reading at
    // its first bad record.
    AnswerReader reader(answer);
    bool ok = true;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        // The time left is measured again on each pass, so signals or slow reads cannot stretch
        // the overall deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            ok = false;  // it hangs, or takes too long
            break;
        }
        struct pollfd readable = {fds[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            ok = false;
            break;
        }
        // A poll timeout, or a poll interrupted by a signal, loops back to the deadline check.
        if (ready <= 0) continue;
        const ssize_t got = ::read(fds[0], buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            ok = false;
            break;
        }
        // End of file alone does not mean success: Complete and the exit status below decide.
        if (got == 0) break;  // it closed its output: the answer is all there is
        if (!reader.Take(buffer.data(), static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    // The waiting shares the reading's deadline. A reader that is late, or that sent a bad answer,
    // is killed.
    if (!ok || !WaitForEnd(pid, deadline, status)) {
        ::kill(pid, SIGKILL);
        // Reaped even after the kill, so no child process is left behind.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ok = false;
    }
    // Only a whole answer of a program that ended well counts: one that
    // faulted after its last record may have written anything before.
    ok = ok && reader.Complete() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The answer is cleared on any failure, so callers never see a partial answer.
    if (!ok) answer = Answer();
    return ok;
}

}  // namespace excelxls
