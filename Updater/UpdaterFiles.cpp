/*
 * Checks names from the version list before they become paths or download addresses, and measures
 * files on disk. IsSafeFileName judges a name by its text alone. StaysInFolder then walks the name
 * under the program folder and follows any symbolic links it meets. EncodeUrlName percent-encodes
 * a name for an address, and FileSizeOf and FileMd5 read a file's bytes so it can be checked
 * against expected values.
 */
#include "Updater/UpdaterFiles.h"

#include "Common/MD5Crypt.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

bool IsSafeFileName(const CString& name)
{
    const std::string& s = name.str();
    // Names over 1000 bytes are refused outright; each segment is further limited to 255 bytes
    // below.
    if (s.empty() || s.size() > 1000) return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = s.find('/', start);
        // With no slash left, substr takes the rest of the string: "a/b" yields "a", then "b", and
        // returns true at the last segment.
        const std::string segment = s.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // An empty segment is a leading, doubled or trailing separator.
        if (segment.empty() || segment == "." || segment == ".." || segment.size() > 255) return false;
        for (unsigned char ch : segment) {
            // Bytes 0x80 and above pass, so multi-byte UTF-8 names are accepted; only backslash,
            // C0 controls and DEL are refused.
            if (ch == '\\' || ch < 0x20 || ch == 0x7F) return false;
        }
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

bool StaysInFolder(const CString& folder, const CString& name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The folder is resolved first so every later comparison is against its real path; a missing
    // folder fails.
    const fs::path root = fs::canonical(folder.str(), ec);
    if (ec) return false;
    auto inside = [&root](const fs::path& real) {
        const fs::path rest = real.lexically_relative(root);
        // lexically_relative gives an empty path when the two share no root, and a leading ".."
        // when real lies outside root; both count as outside. For example, root /opt/app and real
        // /opt/x give "../x", which returns false.
        return !rest.empty() && *rest.begin() != "..";
    };
    fs::path at = root;
    for (const fs::path& part : fs::path(name.str())) {
        at /= part;
        // symlink_status does not follow a link in the last part, so each part is inspected as it
        // is, one segment at a time.
        const fs::file_status status = fs::symlink_status(at, ec);
        // The rest of the name is made here, inside the folder.
        if (status.type() == fs::file_type::not_found) return true;
        if (ec) return false;
        if (!fs::is_symlink(status)) continue;
        // A link moves the walk to its resolved target, so later parts are appended to the real
        // location; a dangling link makes canonical fail.
        at = fs::canonical(at, ec);
        if (ec || !inside(at)) return false;
    }
    return true;
}

CString EncodeUrlName(const CString& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : name.str()) {
        // The "/" is kept so segments stay separate: "a b/c" becomes "a%20b/c".
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
            ch == '.' || ch == '_' || ch == '~' || ch == '/') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            // High nibble first, then the low one: byte 0xE4 becomes "%E4".
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return CString(out);
}

int64_t FileSizeOf(const CString& path)
{
    FILE* f = std::fopen(path.GetString(), "rb");
    if (!f) return -1;
    int64_t size = -1;
    // The size is the end position after seeking; if the seek fails, -1 is kept.
    if (std::fseek(f, 0, SEEK_END) == 0) size = static_cast<int64_t>(std::ftell(f));
    std::fclose(f);
    return size;
}

CString FileMd5(const CString& path)
{
    FILE* f = std::fopen(path.GetString(), "rb");
    if (!f) return CString();
    CMD5Crypt md5;
    md5.Init();
    unsigned char buffer[64 * 1024];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) md5.Update(buffer, static_cast<unsigned int>(n));
    // ferror tells an error from the end of the file, so a partial read yields an empty result
    // instead of the digest of only part of the file.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    unsigned char digest[16];
    // The digest is finalised in both cases but is discarded on failure.
    md5.Final(digest);
    if (failed) return CString();
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // Each byte becomes two lower-case hex digits, giving 32 characters.
    for (unsigned char b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return CString(hex);
}
