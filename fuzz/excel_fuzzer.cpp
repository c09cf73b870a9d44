// Member sheets (.xls and .xlsx), as the member import reads a file a person
// picked, which anyone may have made. The first byte chooses what the rest is:
//   even: the file itself;
//   odd:  the parts of an .xlsx, split at zero bytes: the first worksheet,
//         the shared strings, the styles and the workbook (a plain one when
//         it is missing), packed into an archive here, so that the fuzzer
//         works on the XML the reader parses rather than on compressed bytes.
// The sheet is loaded and its first three columns read, row by row, as the
// import does, with the sheet's last column.
// The run's memory limit (-rss_limit_mb, set by tools/fuzz) catches a small
// file that makes the reader take huge amounts of memory.
//
// An .xls file goes to freexl, which faults on some damaged files: the
// client therefore reads it in a process of its own (the program XlsReader,
// platform/xlsreader/), which ExcelFile starts. Run only that way, the
// reading would be out of this process's sight: no coverage to guide the
// fuzzer, no sanitizer report of ours reaching it. Run only in here, a file
// the library faults on would end this process, as it ended the client
// before. So each .xls file is first given to freexl alone, in a process of
// its own (fuzz_excel_library, excel_library.cpp): the calls the reading
// makes (open, information, worksheet names, the first worksheet's every
// cell, close) and no code of ours between them.
//   - The library survived it: the reading the reader program runs runs in
//     this process (coverage, sanitizers), and its answer must decode.
//   - The library faulted (a signal, or the sanitizer caught it freeing
//     twice or through a wild pointer): the library's fault, which the
//     reader program contains; ExcelFile, through the reader program as the
//     client reads, must refuse the file, and this process lives on.
//     found-freexl-crash is such a file. (The reader program, built with
//     the sanitizer too, may report the library's misuse in the log.)
//   - The library hung (ended after 5 s) or wanted more than 2 GB: nothing
//     more is tried; the reader program's deadline and memory limit are the
//     suites' to test (a hang would outlast this run's timeout).
// A crash of our own reading code cannot pass for the library's: the library
// runs alone there, so such a file then runs in here and is reported.
#include "fuzz/excel_library.h"
#include "platform/ExcelFile.h"
#include "platform/ExcelFileXls.h"
#include "platform/xlsreader/XlsRead.h"

#include <zip.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string g_dir;

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "</Types>";
const char kWorkbook[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char kRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/></Relationships>";

bool AddEntry(zip_t* zip, const char* name, const std::string& bytes)
{
    // libzip takes (and frees) only a buffer that holds bytes: an empty
    // entry is given none.
    void* copy = nullptr;
    if (!bytes.empty()) {
        copy = malloc(bytes.size());
        if (!copy) return false;
        memcpy(copy, bytes.data(), bytes.size());
    }
    zip_source_t* source = zip_source_buffer(zip, copy, bytes.size(), copy != nullptr);
    if (!source) {
        free(copy);
        return false;
    }
    const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    return true;
}

bool WriteArchive(const std::string& path, const std::vector<std::string>& parts)
{
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return false;
    auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    bool ok = AddEntry(zip, "[Content_Types].xml", kContentTypes) &&
              AddEntry(zip, "xl/_rels/workbook.xml.rels", kRels) &&
              AddEntry(zip, "xl/worksheets/sheet1.xml", part(0)) &&
              AddEntry(zip, "xl/workbook.xml", part(3).empty() ? std::string(kWorkbook) : part(3));
    if (ok && parts.size() > 1 && !parts[1].empty()) ok = AddEntry(zip, "xl/sharedStrings.xml", parts[1]);
    if (ok && parts.size() > 2 && !parts[2].empty()) ok = AddEntry(zip, "xl/styles.xml", parts[2]);
    if (!ok) {
        zip_discard(zip);
        return false;
    }
    return zip_close(zip) == 0;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

bool IsCompoundFile(const uint8_t* data, size_t size)
{
    return size >= 8 && std::memcmp(data, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0;
}

enum class Library { Survived, Faulted, Other };

// The program fuzz_excel_library beside this one (excel_library.cpp): it
// gives each file to the library alone in a fresh child and says how the
// child ended.
class LibraryAlone {
public:
    ~LibraryAlone()
    {
        if (m_pid <= 0) return;
        close(m_to);
        close(m_from);
        kill(m_pid, SIGKILL);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    bool Start()
    {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return false;
        std::string program(self, static_cast<size_t>(n));
        program = program.substr(0, program.rfind('/') + 1) + "fuzz_excel_library";
        int to[2], from[2];
        if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from[1], 1);
        char* argv[] = {&program[0], nullptr};
        const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(to[0]);
        close(from[1]);
        m_to = to[1];
        m_from = from[0];
        return spawned == 0;
    }

    Library Check(const std::string& path)
    {
        uint32_t length = static_cast<uint32_t>(path.size());
        std::string bytes = path;
        int status = -1;
        // That program runs no library code itself: without it no file
        // would be tried any more, which must not pass unseen.
        using excellibrary::Transfer;
        if (!Transfer(false, m_to, &length, sizeof length) || !Transfer(false, m_to, &bytes[0], bytes.size()) ||
            !Transfer(true, m_from, &status, sizeof status)) {
            fprintf(stderr, "excel_fuzzer: fuzz_excel_library is gone\n");
            abort();
        }
        if (status == -1) return Library::Other;  // no child could be made
        if (WIFEXITED(status))
            return WEXITSTATUS(status) == 0                           ? Library::Survived
                   : WEXITSTATUS(status) == excellibrary::kMisuseExit ? Library::Faulted
                                                                      : Library::Other;  // or it wanted memory
        // SIGALRM: it hung.
        return WIFSIGNALED(status) && WTERMSIG(status) != SIGALRM ? Library::Faulted : Library::Other;
    }

private:
    pid_t m_pid = -1;
    int m_to = -1, m_from = -1;
};

LibraryAlone* g_library = nullptr;

class Collected : public xlsread::Output {
public:
    bool Write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), size);
        return true;
    }
    std::string bytes;
};

void Require(bool holds, const char* what)
{
    if (holds) return;
    fprintf(stderr, "excel_fuzzer: %s\n", what);
    abort();
}

// Loads the sheet and reads it as the import does: whether it loaded.
bool ReadAsTheImport(ExcelFile& file, const std::string& path)
{
    if (!file.OpenWorkbook(CString(path.c_str())) || !file.LoadSheet()) return false;
    const long rows = file.GetRowCount(), columns = file.GetColumnCount();
    size_t total = 0;
    for (long r = 1; r <= rows; ++r) {
        for (long c = 1; c <= 3; ++c) total += static_cast<size_t>(file.GetCellText(r, c).GetLength());
        total += static_cast<size_t>(file.GetCellText(r, columns).GetLength());
    }
    (void)total;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/lum-fuzz-sheet-XXXXXX";
    if (!mkdtemp(&pattern[0])) abort();
    g_dir = pattern;
    g_library = new LibraryAlone;
    if (!g_library->Start()) abort();
    // Should that program be gone, its pipe says so.
    signal(SIGPIPE, SIG_IGN);
    atexit([] {
        delete g_library;
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string path = g_dir + "/sheet";
    if ((data[0] & 1) == 0) {
        if (!WriteFile(path, data + 1, size - 1)) return 0;
    } else {
        std::vector<std::string> parts(1);
        for (size_t i = 1; i < size; ++i) {
            if (data[i] == 0)
                parts.emplace_back();
            else
                parts.back() += static_cast<char>(data[i]);
        }
        if (!WriteArchive(path, parts)) return 0;
    }
    ExcelFile file;
    if ((data[0] & 1) == 0 && IsCompoundFile(data + 1, size - 1)) {
        switch (g_library->Check(path)) {
        case Library::Survived: {
            Collected answer;
            const xlsread::Limits limits{static_cast<uint32_t>(ExcelFile::kMaxRows), ExcelFile::kMaxValues,
                                         ExcelFile::kMaxTextBytes};
            Require(xlsread::Read(path.c_str(), 0, limits, answer), "the reading wrote no answer");
            excelxls::Answer read;
            Require(excelxls::Decode(answer.bytes, read), "the reading's answer does not decode");
            Require(!read.opened || !read.names.empty(), "a workbook without worksheets opened");
            break;
        }
        case Library::Faulted:
            Require(!ReadAsTheImport(file, path), "a file the library faults on was read");
            break;
        case Library::Other:
            break;
        }
    } else {
        ReadAsTheImport(file, path);
    }
    file.Close();
    unlink(path.c_str());
    return 0;
}
