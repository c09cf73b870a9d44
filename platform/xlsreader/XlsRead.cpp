#include "platform/xlsreader/XlsRead.h"

#include <freexl.h>

#include <cstring>
#include <map>
#include <string>

namespace xlsread {
namespace {

// Writes the records, collected into blocks.
class Writer {
public:
    // Reserves one block; Bytes and Date can still append past kBlock before the next flush.
    explicit Writer(Output& out) : m_out(out) { m_block.reserve(kBlock); }

    void Opened() { U8(kOpened); }
    void Name(const char* name)
    {
        // Cut between whole characters, should a damaged file give more than
        // any name of the format holds.
        size_t n = name ? std::strlen(name) : 0;
        if (n > kMaxNameBytes) {
            n = kMaxNameBytes;
            while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
        }
        U8(kName);
        Bytes(name, n);
    }
    // A new text: its number.
    uint32_t Text(const char* text, size_t n)
    {
        U8(kText);
        Bytes(text, n);
        // Texts are numbered 0, 1, 2 in the order written; TextCell refers to them by this number.
        return m_texts++;
    }
    void Whole(uint32_t row, uint16_t column, int32_t value)
    {
        Cell(kWhole, row, column);
        // A negative value goes out as its two's-complement bits and reads back as i32.
        U32(static_cast<uint32_t>(value));
    }
    void Number(uint32_t row, uint16_t column, double value)
    {
        Cell(kNumber, row, column);
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        // The double's bit pattern goes out lowest byte first, so the f64 is little-endian
        // whatever the host's byte order.
        for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(bits >> (8 * i)));
    }
    void TextCell(uint32_t row, uint16_t column, uint32_t text)
    {
        Cell(kTextCell, row, column);
        U32(text);
    }
    void Date(uint32_t row, uint16_t column, const char* text)
    {
        Cell(kDate, row, column);
        size_t n = text ? std::strlen(text) : 0;
        // Capped so the length fits the one u8 field; a null text writes length 0.
        if (n > kMaxDateBytes) n = kMaxDateBytes;
        U8(static_cast<uint8_t>(n));
        m_block.append(text ? text : "", n);
    }
    // A time cell carries no value in the answer.
    void Time(uint32_t row, uint16_t column) { Cell(kTime, row, column); }

    // The last record; false when the answer could not be written.
    bool Finish(End end)
    {
        U8(kEnd);
        U8(end);
        // False if this flush or any earlier write failed.
        return Flush();
    }

private:
    static constexpr size_t kBlock = 64 * 1024;

    void U8(uint8_t v)
    {
        m_block.push_back(static_cast<char>(v));
        if (m_block.size() >= kBlock) Flush();
    }
    void U16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Cell(Tag tag, uint32_t row, uint16_t column)
    {
        U8(tag);
        U32(row);
        U16(column);
    }
    void Bytes(const char* data, size_t n)
    {
        U32(static_cast<uint32_t>(n));
        // The length prefix still sits in the block; flushing it first keeps it ahead of the bytes
        // written directly.
        if (n >= kBlock) {
            // A long text goes out as it is, not through the block.
            Flush();
            if (m_ok && !m_out.Write(data, n)) m_ok = false;
        } else {
            m_block.append(data, n);
            if (m_block.size() >= kBlock) Flush();
        }
    }
    bool Flush()
    {
        // m_ok never turns true again; after a failure blocks are cleared unwritten, so memory
        // stays bounded.
        if (m_ok && !m_block.empty() && !m_out.Write(m_block.data(), m_block.size())) m_ok = false;
        m_block.clear();
        return m_ok;
    }

    Output& m_out;
    std::string m_block;
    uint32_t m_texts = 0;
    bool m_ok = true;
};

// The cells of the selected worksheet, within the limits.
End ReadCells(const void* xls, const Limits& limits, Writer& writer)
{
    unsigned int rows = 0;
    unsigned short columns = 0;
    // Failing here, after the names, ends the answer with kUnreadable for the sheet.
    if (freexl_worksheet_dimensions(xls, &rows, &columns) != FREEXL_OK) return kUnreadable;
    // The library hands out the same text for every cell showing one of the
    // workbook's shared strings: it is written once.
    std::map<const char*, uint32_t> shared;
    uint64_t values = 0, textBytes = 0;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            // A cell the library fails to read ends the rest of that row only; the next row is
            // still read.
            if (freexl_get_cell_value(xls, r, c, &value) != FREEXL_OK) break;
            switch (value.type) {
            case FREEXL_CELL_INT:
            case FREEXL_CELL_DOUBLE:
            case FREEXL_CELL_TIME:
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                // Text-like cells with no text are skipped like empty cells, before anything is
                // counted.
                if (value.value.text_value) break;
                continue;
            default:
                continue;  // empty, or nothing the import shows
            }
            // Checked only for kept cells, so empty rows past the limit never count. With
            // limits.values 3, the fourth kept cell makes values 4 and ends the sheet unwritten;
            // with limits.rows 100, the first kept cell in row 100 does.
            if (r >= limits.rows || ++values > limits.values) return kSheetTooLarge;
            switch (value.type) {
            case FREEXL_CELL_INT:
                writer.Whole(r, c, value.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                writer.Number(r, c, value.value.double_value);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                writer.Date(r, c, value.value.text_value);
                break;
            case FREEXL_CELL_TIME:
                writer.Time(r, c);
                break;
            default: {
                const char* text = value.value.text_value;
                const bool sst = value.type == FREEXL_CELL_SST_TEXT;
                const auto known = sst ? shared.find(text) : shared.end();
                uint32_t number;
                if (known != shared.end()) {
                    number = known->second;
                } else {
                    const size_t n = std::strlen(text);
                    textBytes += n;
                    // Only newly written text counts, and it is checked before writing, so the
                    // text that crosses the limit never goes out; a reused shared string costs
                    // nothing.
                    if (textBytes > limits.textBytes) return kSheetTooLarge;
                    number = writer.Text(text, n);
                    // Recorded only after the text record exists, so a number always names a
                    // written text.
                    if (sst) shared[text] = number;
                }
                writer.TextCell(r, c, number);
                break;
            }
            }
        }
    }
    return kSheetRead;
}

}  // namespace

bool Read(const char* path, unsigned sheet, const Limits& limits, Output& out)
{
    Writer writer(out);
    const void* xls = nullptr;
    if (freexl_open(path, &xls) != FREEXL_OK) return writer.Finish(kUnreadable);
    unsigned int info = 0, count = 0;
    // A failed password query does not refuse the file; a failed or zero sheet count does.
    if ((freexl_get_info(xls, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) ||
        freexl_get_info(xls, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0) {
        freexl_close(xls);
        return writer.Finish(kUnreadable);
    }
    writer.Opened();
    // Names past kMaxSheets are not written, and the asked sheet must lie below the cap to be
    // read.
    if (count > kMaxSheets) count = kMaxSheets;
    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        // A name that cannot be read is written empty, so names stay in sheet order.
        if (freexl_get_worksheet_name(xls, static_cast<unsigned short>(i), &name) != FREEXL_OK) name = nullptr;
        writer.Name(name);
    }
    End end = kUnreadable;
    // A sheet index out of range, or one that cannot be selected, leaves kUnreadable after 'W' and
    // the names.
    if (sheet < count && freexl_select_active_worksheet(xls, static_cast<unsigned short>(sheet)) == FREEXL_OK)
        end = ReadCells(xls, limits, writer);
    // Closed before Finish, which flushes the last block and reports whether the whole answer got
    // out.
    freexl_close(xls);
    return writer.Finish(end);
}

}  // namespace xlsread
