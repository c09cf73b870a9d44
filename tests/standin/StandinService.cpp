/*
 * Plays the chat service on a loopback TCP port for tests, holding users, friendships, groups,
 * black lists, sessions and queued messages in memory. Start opens the listener and an accept
 * thread, and each accepted connection gets its own thread. That thread reads length-prefixed
 * frames (ReadFrame) and logs and counts each call (HandleFrame). Answer then checks the arguments
 * against the method table and either answers from state through Dispatch or follows the fault a
 * test registered for that method. Service state is guarded by lock_, which Dispatch and the
 * Write* and Notify helpers expect to be held; the connection list and listener status are guarded
 * by connLock_. Tests seed state from JSON, inject faults, read the request and heartbeat logs and
 * change state through the public accessors, and two free functions build oversized getGroupList
 * replies.
 */
#include "tests/standin/StandinService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace standin {

namespace {

// The service's result codes that the stand-in gives.
enum : int32_t {
    // Carried as the i32 in a result record or as field 1 of a reply struct (see CodeResult and
    // CodeOnlyStructResult); the client decides success or failure from it.
    SUCCESS = 0,
    LOGIN_NO_REGISTER = 2,
    LOGIN_PWD_ERR = 3,
    LOGIN_IN_OTHER = 6,
    LOGIN_OUT_TIME = 7,
    PARA_ERROR = 10,
    SEARCH_USER_NO_FOUND = 11,
    JOIN_GROUP_IS_MEMEBER = 14,
    JOIN_GROUP_NOT_EXIST = 15,
    ADD_FRIEND_IS_FRIEND = 16,
    ADD_GROUP_USER_IS_EXIST = 18,
    FAIL = 99,
};

// Message kinds.
enum : int32_t {
    // Stored in PendingMessage::msgType: IsUserAdd marks join notices, IsUserDelete a member
    // leaving as seen by the others, IsGroupQuit the leaver's own notice and IsGroupDelete a
    // dissolved group.
    IsUserMessage = 0,
    IsGroupMessage = 1,
    IsUserDelete = 2,
    IsUserAdd = 3,
    IsGroupDelete = 4,
    IsGroupQuit = 5,
    IsFriendAdd = 10,
};

// StatusOf reports this for a user with no online entry or a stale last-seen time; any other
// status is 2 right after login or whatever the last MaintainOnline sent.
constexpr int16_t kOffline = 0;
// A user whose last heartbeat is older than this is offline.
constexpr auto kOnlineFor = std::chrono::seconds(30);
// Frames above this size are refused (the stand-in protects itself too).
constexpr uint32_t kMaxFrame = 16 * 1024 * 1024;

// A field of a struct the client writes: id, wire type, optional.
struct FieldSpec {
    // The wire id the client gives the field; CheckFields matches on it and then compares the
    // type.
    int16_t id;
    uint8_t type;
    // When false, CheckFields reports the struct as faulty if the field is absent.
    bool optional;
};

// The user struct sent by editUserInfo, addGroupUser and importGroupUser: id, phone and name are
// required, and ids 4 to 13 are the optional strings that WriteUser and editUserInfo map to
// SeedUser members.
const std::vector<FieldSpec> kStructUser = {
    {1, kI32, false},    {2, kString, false}, {3, kString, false},  {4, kString, true},  {5, kString, true},
    {6, kString, true},  {7, kString, true},  {8, kString, true},   {9, kString, true},  {10, kString, true},
    {11, kString, true}, {12, kString, true}, {13, kString, true},  {14, kI32, true},    {15, kI32, true},
};
// The login struct: field 1 is the account (phone, email or decimal id, see FindUserByAccount) and
// field 2 the password; fields 3 and 4 are required and type-checked but never read.
const std::vector<FieldSpec> kStructLogin = {
    {1, kString, false}, {2, kString, false}, {3, kI32, false}, {4, kI32, false}};

// One argument of a call; CheckArgs treats the argument record like a struct whose listed fields
// are all required.
struct ArgSpec {
    int16_t id;
    uint8_t type;
    const std::vector<FieldSpec>* nested;  // for struct arguments
};

// One entry of the method table that Answer and Dispatch look calls up in.
struct MethodSpec {
    const char* name;
    std::vector<ArgSpec> args;
    // Chooses how a ResultCode fault or a session error is encoded: a reply struct holding only
    // the code when true, the bare i32 code when false.
    bool structResult;
};

// The one argument of most calls: the session key.
const std::vector<ArgSpec> K = {{1, kString, nullptr}};

// The service's methods: name, arguments (id, type), whether the result is a
// struct (else a result code).
const std::vector<MethodSpec>& Methods()
{
    // Built once on first use as a function-local static. Argument ids may skip numbers
    // (MoveUserToBlack has 1 and 3), and CheckFields rejects any id not listed, so a call with an
    // extra or renumbered argument gets a protocol-error exception.
    static const std::vector<MethodSpec> table = {
        {"authorize", {{1, kI32, nullptr}}, true},
        {"login", {{1, kStruct, &kStructLogin}}, true},
        {"getFriendList", K, true},
        {"getGroupList", K, true},
        {"resetPassword", K, false},
        {"MaintainOnline", {{1, kString, nullptr}, {2, kI16, nullptr}}, true},
        {"modifyPassword", {{1, kString, nullptr}, {2, kString, nullptr}, {3, kString, nullptr}}, false},
        {"MoveUserToBlack", {{1, kString, nullptr}, {3, kI32, nullptr}}, false},
        {"getBlackList", K, true},
        {"addFriend", {{1, kString, nullptr}, {2, kI32, nullptr}}, false},
        {"deleteFriend", {{1, kString, nullptr}, {2, kI32, nullptr}}, false},
        {"searchUserList", {{1, kString, nullptr}, {2, kString, nullptr}, {3, kI32, nullptr}, {4, kI32, nullptr}}, true},
        {"editUserInfo", {{1, kString, nullptr}, {2, kStruct, &kStructUser}, {3, kI32, nullptr}}, false},
        {"editFriendRemark", {{1, kString, nullptr}, {2, kI32, nullptr}, {3, kString, nullptr}}, false},
        {"createGroup",
         {{1, kString, nullptr}, {2, kString, nullptr}, {3, kString, nullptr}, {4, kI16, nullptr}, {5, kString, nullptr}},
         true},
        {"DeleteGroup", {{1, kString, nullptr}, {2, kI32, nullptr}, {3, kI32, nullptr}}, false},
        {"addGroupUser", {{1, kString, nullptr}, {2, kI32, nullptr}, {3, kStruct, &kStructUser}, {4, kI32, nullptr}}, false},
        {"importGroupUser",
         {{1, kString, nullptr}, {2, kI32, nullptr}, {3, kStruct, &kStructUser}, {4, kI32, nullptr}, {5, kI32, nullptr}},
         false},
        {"DeleteUser", {{1, kString, nullptr}, {2, kI32, nullptr}, {3, kI32, nullptr}}, false},
        {"editGroupStyle", {{1, kString, nullptr}, {2, kI32, nullptr}, {3, kI16, nullptr}}, false},
        {"editGroupInfo",
         {{1, kString, nullptr},
          {2, kI32, nullptr},
          {3, kString, nullptr},
          {4, kString, nullptr},
          {5, kI16, nullptr},
          {6, kString, nullptr}},
         false},
        {"getGroupInfo", {{1, kString, nullptr}, {2, kI32, nullptr}}, true},
        {"SetBotherDay", {{1, kString, nullptr}, {3, kI32, nullptr}, {4, kI32, nullptr}}, false},
        {"joinGroupUser", {{1, kString, nullptr}, {2, kI32, nullptr}}, false},
        {"DealInviteGroupResp",
         {{1, kString, nullptr}, {3, kI32, nullptr}, {4, kI32, nullptr}, {5, kString, nullptr}, {6, kString, nullptr}},
         false},
        {"searchGroupList", {{1, kString, nullptr}, {2, kString, nullptr}, {3, kI32, nullptr}, {4, kI32, nullptr}}, true},
        {"SendUserMsg", {{1, kString, nullptr}, {3, kI32, nullptr}, {4, kI32, nullptr}, {5, kString, nullptr}}, false},
        {"SendGroupMsg", {{1, kString, nullptr}, {3, kI32, nullptr}, {4, kString, nullptr}}, false},
        {"sendFriendNotifyMsg", {{1, kString, nullptr}, {2, kString, nullptr}, {3, kString, nullptr}}, false},
        {"sendGroupNotifyMsg", {{1, kString, nullptr}, {2, kString, nullptr}, {3, kString, nullptr}}, false},
        {"getUnreadedMsgList", K, true},
        {"setMessageReaded", {{1, kString, nullptr}, {2, kString, nullptr}, {3, kString, nullptr}}, false},
        {"GetUserInfo", {{1, kString, nullptr}, {2, kI32, nullptr}, {3, kI32, nullptr}}, true},
        {"DealJoinGroupResp", {{1, kString, nullptr}, {3, kI32, nullptr}, {4, kI32, nullptr}, {5, kString, nullptr}}, false},
        {"editGroupIsMaster", {{1, kString, nullptr}, {2, kI32, nullptr}, {3, kI32, nullptr}, {4, kI16, nullptr}}, false},
        {"GetPwd", K, false},
        {"exit", K, false},
    };
    return table;
}

// Linear, case-sensitive search by exact name. Null makes Answer reply with an unknown-method
// exception; Dispatch calls it only for names Answer has already found.
const MethodSpec* FindMethod(const std::string& name)
{
    for (const auto& m : Methods())
        if (name == m.name) return &m;
    return nullptr;
}

// Checks the fields of a struct against its table; returns the first fault.
std::string CheckFields(const Value& v, const std::vector<FieldSpec>& spec, const std::string& what)
{
    // Ids met so far; a field sent twice is reported only after its id and type have passed, so a
    // repeated field with a wrong type reports the type.
    std::set<int16_t> seen;
    for (const auto& f : v.fields) {
        // Linear lookup of the field's spec by id; tables are short.
        auto it = std::find_if(spec.begin(), spec.end(), [&](const FieldSpec& s) { return s.id == f.first; });
        if (it == spec.end()) return what + ": unexpected field " + std::to_string(f.first);
        if (it->type != f.second.type)
            return what + ": field " + std::to_string(f.first) + " has type " + std::to_string(f.second.type) +
                   ", expected " + std::to_string(it->type);
        if (!seen.insert(f.first).second) return what + ": field " + std::to_string(f.first) + " twice";
    }
    // Required fields are checked only after every present field passed, so an unknown field is
    // reported before a missing one. Example: a login struct holding only field 1 yields "login
    // argument 1: missing field 2".
    for (const auto& s : spec)
        if (!s.optional && !seen.count(s.id)) return what + ": missing field " + std::to_string(s.id);
    // An empty string means the struct matched its table.
    return std::string();
}

// Flattens the argument specs into required FieldSpecs for the top-level check, then checks each
// struct argument against its own table. The nested pass runs only after the flat one succeeded,
// so args.Field(a.id) is known to be present there.
std::string CheckArgs(const Value& args, const std::vector<ArgSpec>& spec, const std::string& method)
{
    std::vector<FieldSpec> flat;
    for (const auto& a : spec) flat.push_back({a.id, a.type, false});
    std::string err = CheckFields(args, flat, method);
    if (!err.empty()) return err;
    for (const auto& a : spec)
        if (a.nested) {
            err = CheckFields(*args.Field(a.id), *a.nested, method + " argument " + std::to_string(a.id));
            if (!err.empty()) return err;
        }
    return std::string();
}

// Absent fields read as 0; the stored integer is narrowed to 32 bits.
int32_t I32Arg(const Value& args, int16_t id)
{
    const Value* v = args.Field(id);
    return v ? static_cast<int32_t>(v->i) : 0;
}

// Absent fields read as an empty string, so callers cannot tell absent from empty through this;
// editUserInfo checks Field() itself where that matters.
std::string StrArg(const Value& args, int16_t id)
{
    const Value* v = args.Field(id);
    return v ? v->s : std::string();
}

// Loops over partial writes until all n bytes are sent. MSG_NOSIGNAL makes a send to a closed peer
// fail with an error instead of raising SIGPIPE in the test process; EINTR retries, and any other
// error or a zero return gives false.
bool SendAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// Loops over partial reads until exactly n bytes arrive; a zero return (peer closed) or any error
// other than EINTR gives false.
bool RecvAll(int fd, char* p, size_t n)
{
    while (n > 0) {
        ssize_t k = ::recv(fd, p, n, 0);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// Reads a 4-byte big-endian length, then that many bytes. Example: prefix bytes 00 00 01 02 give n
// = 258, so 258 more bytes are read. Zero or more than kMaxFrame returns false and the connection
// is closed. The prefix is kept in the frame so the request log holds the bytes exactly as
// received; HandleFrame strips it with substr(4).
bool ReadFrame(int fd, std::string& frame)
{
    unsigned char len[4];
    if (!RecvAll(fd, reinterpret_cast<char*>(len), 4)) return false;
    uint32_t n = (uint32_t(len[0]) << 24) | (uint32_t(len[1]) << 16) | (uint32_t(len[2]) << 8) | len[3];
    if (n == 0 || n > kMaxFrame) return false;
    frame.assign(reinterpret_cast<char*>(len), 4);
    frame.resize(4 + n);
    return RecvAll(fd, &frame[4], n);
}

}  // namespace

// What Dispatch or a fault chose for one call; Answer turns it into the framed reply.
struct StandinService::Reply {
    bool exception = false;
    // Only written out when exception is true, as field 2 of the exception struct.
    int32_t appType = kAppUnknown;
    std::string message;
    std::string result;  // the result struct's bytes, stop byte included
    // An index into heartbeats_, set only by MaintainOnline; Answer stamps that entry's sending
    // and written times around the write.
    int heartbeat = -1;  // the heartbeat log's entry of a heartbeat reply
};

namespace {

// A result record holding a result code.
std::string CodeResult(int32_t code)
{
    // Field 0 holds the code as an i32; the stop byte ends the result record, matching what Answer
    // writes after the message header.
    WireWriter w;
    w.FieldI32(0, code);
    w.Stop();
    return w.Bytes();
}

// A result record holding a reply struct whose only field is its code.
std::string CodeOnlyStructResult(int32_t code)
{
    // Field 0 opens a struct whose field 1 is the code; the first stop closes that struct and the
    // second the result record. Used for struct-result methods so an error code still decodes into
    // the method's reply struct.
    WireWriter w;
    w.FieldBegin(kStruct, 0);
    w.FieldI32(1, code);
    w.Stop();
    w.Stop();
    return w.Bytes();
}

// A missing or null key gives an empty string; any non-string value is dumped as JSON text, so a
// phone written as the number 5 becomes "5".
std::string JsonStr(const nlohmann::json& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::string();
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

// Only integer JSON numbers count: 3.0, "3" or a missing key give dflt.
int32_t JsonInt(const nlohmann::json& j, const char* key, int32_t dflt = 0)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return dflt;
    return it->get<int32_t>();
}

bool Contains(const std::string& text, const std::string& part)
{
    // An empty part matches nothing, so an empty search string never finds a group by name.
    return !part.empty() && text.find(part) != std::string::npos;
}

// Replaces the five XML special characters with their entities; every other byte, non-ASCII
// included, is copied unchanged.
std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// A notice: an `info` element naming itself by `cmd`, its data in attributes
// and, when given, child elements; encoded as a message body.
std::string NoticeBody(const std::string& cmd, const Attributes& attributes, const std::string& children = std::string())
{
    std::string xml = "<info cmd=\"" + XmlEscape(cmd) + "\"";
    // Attribute names are inserted as given and only values are escaped. Example: cmd "delgroup"
    // with no attributes or children yields <info cmd="delgroup"/> before encoding.
    for (const auto& a : attributes) xml += " " + a.first + "=\"" + XmlEscape(a.second) + "\"";
    // Children are inserted raw, so callers escape any text they pass (InviteToGroup escapes the
    // note, NotifyJoined each attribute).
    xml += children.empty() ? "/>" : ">" + children + "</info>";
    // The whole element goes through PercentEncode and becomes the message content stored in
    // PendingMessage.
    return PercentEncode(xml);
}

}  // namespace

StandinService::StandinService() = default;

// Stop joins the accept thread and every connection thread, so no thread outlives the object it
// runs on.
StandinService::~StandinService()
{
    Stop();
}

// Builds users, friends, groups and black lists in locals and swaps them in under lock_ only when
// the whole seed parsed, so a bad seed leaves the previous state untouched and fills *error when
// error is non-null. Sessions and queued messages are reset; faults, logs, counters and fetched_
// are kept.
bool StandinService::LoadSeedJson(const std::string& text, std::string* error)
{
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    if (!j.is_object()) {
        if (error) *error = "seed is not an object";
        return false;
    }
    std::map<int32_t, SeedUser> users;
    std::map<int32_t, std::vector<Friend>> friends;
    std::map<int32_t, SeedGroup> groups;
    std::map<int32_t, std::set<int32_t>> blacks;
    try {
        // A missing "users" key reads as an empty array; a user without a positive integer id
        // throws and fails the whole load.
        for (const auto& u : j.value("users", nlohmann::json::array())) {
            SeedUser s;
            s.id = JsonInt(u, "id");
            if (s.id <= 0) throw std::runtime_error("a user without a positive id");
            s.phone = JsonStr(u, "phone");
            s.password = JsonStr(u, "password");
            s.name = JsonStr(u, "name");
            s.note = JsonStr(u, "note");
            s.gender = JsonStr(u, "gender");
            s.birthday = JsonStr(u, "birthday");
            s.province = JsonStr(u, "province");
            s.city = JsonStr(u, "city");
            s.interests = JsonStr(u, "interests");
            s.email = JsonStr(u, "email");
            s.mobile = JsonStr(u, "mobile");
            s.imgTime = JsonStr(u, "img_time");
            s.culdate = JsonStr(u, "culdate");
            // A repeated id replaces the earlier user.
            users[s.id] = s;
        }
        // Friendship is mutual; each side may carry its own remark.
        for (const auto& f : j.value("friends", nlohmann::json::array())) {
            // Both ids must be seeded users; a missing key reads as 0, which is never a user
            // because ids must be positive. A pair listed twice appears twice in each list.
            int32_t a = JsonInt(f, "user"), b = JsonInt(f, "friend");
            if (!users.count(a) || !users.count(b)) throw std::runtime_error("a friend pair names an unknown user");
            friends[a].push_back({b, JsonStr(f, "remark")});
            friends[b].push_back({a, JsonStr(f, "remarkBack")});
        }
        for (const auto& g : j.value("groups", nlohmann::json::array())) {
            SeedGroup s;
            s.gid = JsonInt(g, "gid");
            s.name = JsonStr(g, "name");
            s.note = JsonStr(g, "note");
            s.createTime = JsonStr(g, "createTime");
            s.groupClass = JsonStr(g, "groupClass");
            s.style = JsonInt(g, "style");
            s.groupType = JsonInt(g, "groupType");
            // A group without "capacity" gets 200, the same value createGroup gives.
            s.capacity = JsonInt(g, "capacity", 200);
            s.masterId = JsonInt(g, "master");
            for (const auto& m : g.value("members", nlohmann::json::array())) {
                SeedMember sm;
                sm.uid = JsonInt(m, "user");
                sm.isMaster = JsonInt(m, "isMaster");
                sm.carte = JsonStr(m, "carte");
                if (!users.count(sm.uid)) throw std::runtime_error("a group member is an unknown user");
                s.members.push_back(sm);
            }
            // Checked after the members, so a group with both a bad member and a bad gid reports
            // the member.
            if (s.gid <= 0) throw std::runtime_error("a group without a positive id");
            groups[s.gid] = s;
        }
        // Black-list owners are not checked against users; a non-number in "black" throws from
        // get<int32_t>() and fails the load.
        for (const auto& b : j.value("blackLists", nlohmann::json::array()))
            for (const auto& id : b.value("black", nlohmann::json::array())) blacks[JsonInt(b, "user")].insert(id.get<int32_t>());
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    // Tables are swapped in under lock_ so connection threads never see a half-loaded seed.
    std::lock_guard<std::mutex> lock(lock_);
    users_ = std::move(users);
    friends_ = std::move(friends);
    groups_ = std::move(groups);
    blacks_ = std::move(blacks);
    pending_.clear();
    sessions_.clear();
    currentKey_.clear();
    replacedKeys_.clear();
    online_.clear();
    lastSeen_.clear();
    // The next ids only grow: each is the larger of its current value and one past the highest
    // seeded id. Example: users 1 and 5 make nextUserId_ at least 6, and reloading a seed with
    // only user 1 leaves it there.
    for (const auto& u : users_) nextUserId_ = std::max(nextUserId_, u.first + 1);
    for (const auto& g : groups_) nextGroupId_ = std::max(nextGroupId_, g.first + 1);
    return true;
}

// Reads the whole file into memory and parses it as LoadSeedJson does; an unreadable path fills
// *error when error is non-null.
bool StandinService::LoadSeedFile(const std::string& path, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return LoadSeedJson(ss.str(), error);
}

// --- listening and connections -------------------------------------------

bool StandinService::OpenListener()
{
    // Binds to the loopback address only. A negative port_ becomes 0 so the kernel picks a free
    // port, and getsockname reads the chosen port back into port_. SO_REUSEADDR lets the accept
    // loop reopen the same port after refusing connections.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port_ < 0 ? 0 : port_));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listenFd_ = fd;
    return true;
}

// A second Start while running returns the current port. port_ is set first because OpenListener
// reads it; on failure it becomes -1 and -1 is returned.
int StandinService::Start(int port)
{
    if (acceptThread_.joinable()) return port_;
    port_ = port;
    stopping_ = false;
    if (!OpenListener()) {
        port_ = -1;
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(connLock_);
        // Set under connLock_ before the accept thread starts, so SetRefuseConnections's wait sees
        // the real listener state from the start.
        listenerOpen_ = true;
    }
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return port_;
}

// Joins the accept thread first so no new connection is added to conns_ while the rest are shut
// down. shutdown wakes each connection thread from recv or poll; a connection already closed holds
// -1, for which shutdown just fails. ReapConnections(true) then joins every thread.
void StandinService::Stop()
{
    if (!acceptThread_.joinable()) return;
    stopping_ = true;
    acceptThread_.join();
    {
        std::lock_guard<std::mutex> lock(connLock_);
        // Wakes every connection thread out of its read or wait.
        for (auto& c : conns_) ::shutdown(c->fd, SHUT_RDWR);
    }
    ReapConnections(true);
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

// The accept loop acts on the flag within one poll slice; this call waits up to 5 seconds for
// listenerOpen_ to match it and returns without waiting when the service is not started.
void StandinService::SetRefuseConnections(bool refuse)
{
    refuse_ = refuse;
    if (!acceptThread_.joinable()) return;
    // Wait until the accept loop has closed or reopened the port.
    std::unique_lock<std::mutex> lock(connLock_);
    refuseCv_.wait_for(lock, std::chrono::seconds(5), [&] { return listenerOpen_ == !refuse; });
}

// Finished connections are moved out under connLock_ and joined after it is released, because a
// finishing Serve takes connLock_ to close its fd and joining while holding it could deadlock.
// With all true, unfinished connections are taken too, so the caller must have woken them first.
void StandinService::ReapConnections(bool all)
{
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard<std::mutex> lock(connLock_);
        for (auto it = conns_.begin(); it != conns_.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = conns_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished) c->thread.join();
}

// Each pass reaps finished connections, brings the listener in line with refuse_, and polls for 50
// ms, so stopping_ and refuse_ are seen within about that time.
void StandinService::AcceptLoop()
{
    while (!stopping_) {
        ReapConnections(false);
        // Acts only on a mismatch between wanted and actual state. Example: refuse_ true while the
        // listener is open gives true != false, so it is closed.
        if (refuse_ != (listenFd_ < 0)) {
            // Close or reopen the port, and tell SetRefuseConnections.
            if (refuse_) {
                ::close(listenFd_);
                listenFd_ = -1;
            } else if (!OpenListener()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            std::lock_guard<std::mutex> lock(connLock_);
            // listenerOpen_ mirrors listenFd_ for SetRefuseConnections, whose predicate reads it
            // under this lock.
            listenerOpen_ = listenFd_ >= 0;
            refuseCv_.notify_all();
        }
        if (listenFd_ < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        pollfd p{listenFd_, POLLIN, 0};
        // On timeout or error the loop restarts, rechecking stopping_ and refuse_.
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The connection is added and its thread stored while connLock_ is held. ReapConnections
        // therefore never moves out a connection whose thread member is still empty, and Serve
        // cannot set done first because it takes connLock_ before doing so.
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        Connection* raw = c.get();
        std::lock_guard<std::mutex> lock(connLock_);
        conns_.push_back(std::move(c));
        raw->thread = std::thread([this, raw] { Serve(raw); });
    }
}

// Reads and answers frames in order until the service stops, the peer closes, a frame is refused
// or HandleFrame asks to hang up; connections_ counts the threads inside this loop.
void StandinService::Serve(Connection* c)
{
    ++connections_;
    std::string frame;
    while (!stopping_ && ReadFrame(c->fd, frame))
        if (!HandleFrame(c->fd, frame)) break;
    ::shutdown(c->fd, SHUT_RDWR);
    {
        // Closed under the lock so that Stop never shuts down a reused number.
        std::lock_guard<std::mutex> lock(connLock_);
        ::close(c->fd);
        c->fd = -1;
    }
    --connections_;
    // Set last, after the close and the counter drop, so the reaper only joins a thread that is
    // about to return.
    c->done = true;
}

// Waits up to ms; false when the stand-in stops or the client hangs up first.
// Whether the client of the connection has hung up (all it sent is read
// or still waiting; only the end of its stream counts).
bool StandinService::ClientLeft(int fd)
{
    // A zero-timeout poll: nothing readable means the client is still there. Otherwise one byte is
    // peeked without being consumed, so a pipelined next request stays for ReadFrame; a zero
    // return is end of stream, and an error other than would-block (such as a reset) also counts
    // as gone.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char b;
    const ssize_t k = ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
    return k == 0 || (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Returns true once the full delay has passed and false when the service stops or the client hangs
// up. The wait runs in slices of at most 50 ms so stopping_ is rechecked. Example: 120 ms waits
// for about 50, 50 and then 20 ms.
bool StandinService::WaitOrLeave(int fd, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
        if (r > 0) {
            if (ClientLeft(fd)) return false;
            // The client sent more: keep waiting, it will be read afterwards.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left.count(), 20)));
        }
    }
    return false;
}

// Returns false to make Serve hang up. An undecodable frame is not logged. Every decoded message
// is logged before its type is checked, so a non-call still appears in the request log before the
// connection is closed.
bool StandinService::HandleFrame(int fd, const std::string& frame)
{
    Message msg;
    try {
        msg = DecodeMessage(frame.substr(4));
    } catch (const WireError&) {
        return false;  // not our protocol: hang up
    }
    Fault fault;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // The logged frame still holds its length prefix.
        requests_.push_back({msg.name, msg.seqid, frame});
        auto it = faults_.find(msg.name);
        // A fault registered for the exact method wins; otherwise the "*" entry, if any, applies
        // to every method.
        if (it == faults_.end()) it = faults_.find("*");
        if (it != faults_.end()) fault = it->second;
    }
    if (msg.type != kCall) return false;

    {
        // A call whose client has hung up is over, even while its answering
        // thread has not yet woken to see it: the client closed it before it
        // made this call.
        std::lock_guard<std::mutex> lock(lock_);
        // inProgress_ maps a method to the fds currently answering it, and clients that already
        // hung up are not counted. Example: two fds in the set, one of them closed, gives now = 1
        // + 1 = 2; mostAtOnce_ keeps the peak per method.
        std::set<int>& calls = inProgress_[msg.name];
        const int now = 1 + static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                                           [](int other) { return !ClientLeft(other); }));
        calls.insert(fd);
        int& most = mostAtOnce_[msg.name];
        if (now > most) most = now;
    }
    // Answer runs without lock_ so a slow or trickled reply does not hold up other connections;
    // the lock is retaken for the bookkeeping.
    const bool kept = Answer(fd, msg, fault);
    std::lock_guard<std::mutex> lock(lock_);
    // Removed whether or not the reply was written, so a failed call does not count toward later
    // concurrency.
    inProgress_[msg.name].erase(fd);
    return kept;
}

// Writes the reply to one call as the fault says; false to hang up.
bool StandinService::Answer(int fd, const Message& msg, const Fault& fault)
{
    // Precedence: an unknown method or bad arguments give an exception before any fault is
    // considered. ApplicationException and ResultCode replace the result, and Raw skips Dispatch
    // so state is not changed. Every other kind runs Dispatch under lock_, so state changes even
    // when the reply is then delayed, altered or cut off.
    const MethodSpec* spec = FindMethod(msg.name);
    Reply reply;
    if (!spec) {
        reply.exception = true;
        reply.appType = kAppUnknownMethod;
        reply.message = "Invalid method name: '" + msg.name + "'";
    } else {
        std::string err = CheckArgs(msg.body, spec->args, msg.name);
        if (!err.empty()) {
            reply.exception = true;
            reply.appType = kAppProtocolError;
            reply.message = "bad arguments: " + err;
        } else if (fault.kind == Fault::ApplicationException) {
            reply.exception = true;
            reply.appType = fault.appType;
            // A fault without text gets a fixed message so the exception struct is never empty.
            reply.message = fault.text.empty() ? std::string("stand-in failure") : fault.text;
        } else if (fault.kind == Fault::ResultCode) {
            reply.result = spec->structResult ? CodeOnlyStructResult(fault.code) : CodeResult(fault.code);
        } else if (fault.kind != Fault::Raw) {
            std::lock_guard<std::mutex> lock(lock_);
            reply = Dispatch(msg.name, msg.body);
        }
    }

    // A Raw fault sends its text as the entire response with no framing or header, even for an
    // unknown method or bad arguments, and counts as answered once written.
    if (fault.kind == Fault::Raw) {
        if (!SendAll(fd, fault.text.data(), fault.text.size())) return false;
        std::lock_guard<std::mutex> lock(lock_);
        ++answered_[msg.name];
        return true;
    }
    // Dispatch has already run, so a client that hangs up during the delay still sees its call
    // take effect; such a call gets no reply and is not counted in answered_.
    if (fault.kind == Fault::Slow && !WaitOrLeave(fd, fault.delayMs)) return false;

    std::string name = msg.name;
    int32_t seqid = msg.seqid;
    // The fault's text names the method to put in the header; without text, "exit" becomes "login"
    // and any other name becomes "exit".
    if (fault.kind == Fault::WrongMethod) name = !fault.text.empty() ? fault.text : (name == "exit" ? "login" : "exit");
    // Example: a call with seqid 5 is answered with seqid 82.
    if (fault.kind == Fault::WrongSeqId) seqid += 77;

    WireWriter w;
    // OldHeader passes false as MessageBegin's fourth argument, the only change it makes to the
    // reply.
    w.MessageBegin(name, reply.exception ? kException : kReply, seqid, fault.kind != Fault::OldHeader);
    if (reply.exception) {
        // The exception struct: message as field 1, type as field 2, then its stop byte.
        w.FieldString(1, reply.message);
        w.FieldI32(2, reply.appType);
        w.Stop();
    } else {
        // The result bytes already end with the stop byte that closes the result record.
        w.Raw(reply.result);
    }
    std::string out = w.Frame();
    if (fault.kind == Fault::CloseMidReply) {
        // Sends the first half of the frame, rounded down (a 21-byte frame sends 10), then hangs
        // up without counting the reply.
        SendAll(fd, out.data(), out.size() / 2);
        return false;
    }
    if (reply.heartbeat >= 0) {
        std::lock_guard<std::mutex> lock(lock_);
        // Stamped just before writing so a test can compare when the heartbeat reply began and
        // finished going out.
        heartbeats_[reply.heartbeat].sending = std::chrono::steady_clock::now();
    }
    // Trickle sends one byte every delayMs; anything else sends the frame in one loop.
    if (fault.kind == Fault::Trickle ? !TrickleAll(fd, out, fault.delayMs) : !SendAll(fd, out.data(), out.size()))
        return false;
    std::lock_guard<std::mutex> lock(lock_);
    // Counts only replies written in full.
    ++answered_[msg.name];
    if (reply.heartbeat >= 0) heartbeats_[reply.heartbeat].written = std::chrono::steady_clock::now();
    return true;
}

// Writes the bytes one at a time, `delayMs` apart; false when the stand-in
// stops or the client hangs up first.
bool StandinService::TrickleAll(int fd, const std::string& bytes, int delayMs)
{
    // No wait comes before the first byte, so n bytes take about (n - 1) × delayMs. Example: 4
    // bytes at 10 ms take about 30 ms.
    for (size_t k = 0; k < bytes.size(); ++k) {
        if (k > 0 && !WaitOrLeave(fd, delayMs)) return false;
        if (!SendAll(fd, bytes.data() + k, 1)) return false;
    }
    return true;
}

void StandinService::SetFault(const std::string& method, const Fault& fault)
{
    // Setting kind None removes the method's entry, so the "*" fallback applies to it again.
    std::lock_guard<std::mutex> lock(lock_);
    if (fault.kind == Fault::None)
        faults_.erase(method);
    else
        faults_[method] = fault;
}

void StandinService::ClearFaults()
{
    std::lock_guard<std::mutex> lock(lock_);
    faults_.clear();
}

std::vector<ReceivedRequest> StandinService::Requests() const
{
    std::lock_guard<std::mutex> lock(lock_);
    // Returns a copy so the caller can read it while connection threads keep appending.
    return requests_;
}

void StandinService::ClearRequests()
{
    std::lock_guard<std::mutex> lock(lock_);
    requests_.clear();
}

int StandinService::Answered(const std::string& method) const
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = answered_.find(method);
    // 0 for a method never fully answered.
    return it == answered_.end() ? 0 : it->second;
}

int StandinService::MostAtOnce(const std::string& method) const
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = mostAtOnce_.find(method);
    return it == mostAtOnce_.end() ? 0 : it->second;
}

// --- state for tests ------------------------------------------------------

std::vector<PendingMessage> StandinService::Pending(int32_t uid) const
{
    // A copy of the user's queue; MaintainOnline empties the queue when it hands the messages out.
    std::lock_guard<std::mutex> lock(lock_);
    auto it = pending_.find(uid);
    return it == pending_.end() ? std::vector<PendingMessage>() : it->second;
}

std::vector<StandinService::HeartbeatAnswer> StandinService::HeartbeatLog() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return heartbeats_;
}

// Every message heartbeats have handed to the user, in order; each HeartbeatLog entry's first and
// count index into this list.
std::vector<PendingMessage> StandinService::Fetched(int32_t uid) const
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = fetched_.find(uid);
    return it == fetched_.end() ? std::vector<PendingMessage>() : it->second;
}

void StandinService::AddPending(int32_t uid, const PendingMessage& m)
{
    // Queued exactly as given: unlike Notify, no time or sender is filled in.
    std::lock_guard<std::mutex> lock(lock_);
    pending_[uid].push_back(m);
}

bool StandinService::IsOnline(int32_t uid) const
{
    std::lock_guard<std::mutex> lock(lock_);
    // Goes through StatusOf, so a user whose last call is more than 30 seconds old reads as
    // offline even with an online entry.
    return StatusOf(uid) != kOffline;
}

bool StandinService::DropSession(int32_t uid, bool elsewhere)
{
    // False when the user has no current session. The key stops working at once; with elsewhere
    // true, later calls with it get LOGIN_IN_OTHER, otherwise LOGIN_OUT_TIME.
    std::lock_guard<std::mutex> lock(lock_);
    auto current = currentKey_.find(uid);
    if (current == currentKey_.end()) return false;
    sessions_.erase(current->second);
    // An unknown key is answered as timed out; a replaced one as taken over.
    if (elsewhere) replacedKeys_.insert(current->second);
    currentKey_.erase(current);
    online_.erase(uid);
    return true;
}

std::set<int32_t> StandinService::BlackList(int32_t uid) const
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = blacks_.find(uid);
    return it == blacks_.end() ? std::set<int32_t>() : it->second;
}

bool StandinService::AddToBlackList(int32_t uid, int32_t other)
{
    std::lock_guard<std::mutex> lock(lock_);
    // True only when the user was not already listed; the friendship is not touched, unlike
    // MoveUserToBlack.
    return blacks_[uid].insert(other).second;
}

bool StandinService::RemoveFromBlackList(int32_t uid, int32_t other)
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = blacks_.find(uid);
    return it != blacks_.end() && it->second.erase(other) > 0;
}

bool StandinService::IsFriend(int32_t uid, int32_t other) const
{
    std::lock_guard<std::mutex> lock(lock_);
    // Checks uid's own list only; friendship may be one-sided after deleteFriend or
    // MoveUserToBlack.
    auto it = friends_.find(uid);
    if (it == friends_.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const Friend& f) { return f.uid == other; });
}

bool StandinService::User(int32_t uid, SeedUser* out) const
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = users_.find(uid);
    if (it == users_.end()) return false;
    // out may be null to test only whether the user exists.
    if (out) *out = it->second;
    return true;
}

bool StandinService::Group(int32_t gid, SeedGroup* out) const
{
    std::lock_guard<std::mutex> lock(lock_);
    const SeedGroup* g = FindGroupUnlocked(gid);
    if (!g) return false;
    if (out) *out = *g;
    return true;
}

std::vector<std::pair<int32_t, std::string>> StandinService::Friends(int32_t uid) const
{
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<std::pair<int32_t, std::string>> out;
    auto it = friends_.find(uid);
    if (it != friends_.end())
        for (const Friend& f : it->second) out.emplace_back(f.uid, f.remark);
    return out;
}

int32_t StandinService::UserIdOfAccount(const std::string& account)
{
    std::lock_guard<std::mutex> lock(lock_);
    // 0 when no user matches; the match rules are FindUserByAccount's.
    const SeedUser* u = FindUserByAccount(account);
    return u ? u->id : 0;
}

bool StandinService::SetFriendRemark(int32_t uid, int32_t friendId, const std::string& remark)
{
    std::lock_guard<std::mutex> lock(lock_);
    // Changes only uid's remark for the friend, never the friend's remark back.
    auto it = friends_.find(uid);
    if (it == friends_.end()) return false;
    for (Friend& f : it->second)
        if (f.uid == friendId) {
            f.remark = remark;
            return true;
        }
    return false;
}

bool StandinService::SetMemberCard(int32_t gid, int32_t uid, const std::string& card)
{
    std::lock_guard<std::mutex> lock(lock_);
    SeedGroup* g = FindGroup(gid);
    SeedMember* m = g ? FindMember(*g, uid) : nullptr;
    if (!m) return false;
    m->carte = card;
    return true;
}

// Copies name, note, gender, birthday, interests and email; phone, password, province, city,
// mobile, culdate and imgTime stay as they were.
bool StandinService::UpdateUserProfile(int32_t uid, const SeedUser& profile)
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = users_.find(uid);
    if (it == users_.end()) return false;
    SeedUser& u = it->second;
    u.name = profile.name;
    u.note = profile.note;
    u.gender = profile.gender;
    u.birthday = profile.birthday;
    u.interests = profile.interests;
    u.email = profile.email;
    return true;
}

bool StandinService::UpdateGroupInfo(int32_t gid, const std::string& name, const std::string& groupClass,
                                     int32_t style, const std::string& note)
{
    std::lock_guard<std::mutex> lock(lock_);
    SeedGroup* g = FindGroup(gid);
    if (!g) return false;
    g->name = name;
    g->groupClass = groupClass;
    g->style = style;
    g->note = note;
    return true;
}

// The caller must hold lock_; the pointer is valid until the group is erased.
const SeedGroup* StandinService::FindGroupUnlocked(int32_t gid) const
{
    auto it = groups_.find(gid);
    return it == groups_.end() ? nullptr : &it->second;
}

bool StandinService::GroupHasMember(int32_t gid, int32_t uid) const
{
    std::lock_guard<std::mutex> lock(lock_);
    const SeedGroup* g = FindGroupUnlocked(gid);
    return g && std::any_of(g->members.begin(), g->members.end(), [&](const SeedMember& m) { return m.uid == uid; });
}

int32_t StandinService::GroupStyle(int32_t gid) const
{
    std::lock_guard<std::mutex> lock(lock_);
    const SeedGroup* g = FindGroupUnlocked(gid);
    // -1 when the group does not exist.
    return g ? g->style : -1;
}

int32_t StandinService::MemberRole(int32_t gid, int32_t uid) const
{
    std::lock_guard<std::mutex> lock(lock_);
    const SeedGroup* g = FindGroupUnlocked(gid);
    // -1 for an unknown group or a non-member; otherwise the member's isMaster value.
    if (!g) return -1;
    for (const auto& m : g->members)
        if (m.uid == uid) return m.isMaster;
    return -1;
}

bool StandinService::AddUser(const SeedUser& user)
{
    std::lock_guard<std::mutex> lock(lock_);
    // False when the id is already taken; the existing user is kept.
    return users_.emplace(user.id, user).second;
}

bool StandinService::AddGroup(const SeedGroup& group)
{
    std::lock_guard<std::mutex> lock(lock_);
    return groups_.emplace(group.gid, group).second;
}

std::vector<SeedUser> StandinService::Users() const
{
    std::lock_guard<std::mutex> lock(lock_);
    // A copy in ascending id order, since users_ is ordered by id.
    std::vector<SeedUser> out;
    out.reserve(users_.size());
    for (const auto& u : users_) out.push_back(u.second);
    return out;
}

std::vector<SeedGroup> StandinService::Groups() const
{
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<SeedGroup> out;
    out.reserve(groups_.size());
    for (const auto& g : groups_) out.push_back(g.second);
    return out;
}

// Return codes: -2 for adding oneself, -99 for an unknown user or when other has black-listed uid,
// 1 when already friends, 0 when both sides were added and an addfriend notice was queued for
// other.
int32_t StandinService::AddFriendByWeb(int32_t uid, int32_t other)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (uid == other) return -2;
    if (!users_.count(uid) || !users_.count(other)) return -99;
    auto black = blacks_.find(other);
    if (black != blacks_.end() && black->second.count(uid)) return -99;
    // operator[] leaves an empty list behind for uid when none existed.
    const auto& list = friends_[uid];
    if (std::any_of(list.begin(), list.end(), [&](const Friend& f) { return f.uid == other; })) return 1;
    AddFriendPair(uid, other);
    const SeedUser& self = users_[uid];
    Notify(other, uid, 0, IsFriendAdd,
           NoticeBody("addfriend", {{"fromid", std::to_string(uid)}, {"fromphone", self.phone}, {"fromname", self.name}}));
    return 0;
}

int32_t StandinService::CreateGroupByWeb(int32_t owner, const std::string& name, const std::string& groupClass,
                                         int32_t style, const std::string& note)
{
    std::lock_guard<std::mutex> lock(lock_);
    // 0 for an unknown owner; otherwise the new gid from nextGroupId_, with the owner as the only
    // member and isMaster 1.
    if (!users_.count(owner)) return 0;
    SeedGroup g;
    g.gid = nextGroupId_++;
    g.name = name;
    g.groupClass = groupClass;
    g.style = style;
    g.note = note;
    g.capacity = 200;
    g.masterId = owner;
    g.createTime = Now();
    g.members.push_back({owner, 1, std::string()});
    groups_[g.gid] = g;
    return g.gid;
}

bool StandinService::InviteToGroup(int32_t gid, int32_t from, int32_t to, const std::string& note)
{
    std::lock_guard<std::mutex> lock(lock_);
    const SeedGroup* g = FindGroupUnlocked(gid);
    if (!g || !users_.count(from) || !users_.count(to)) return false;
    for (const auto& m : g->members)
        if (m.uid == to) return false;
    Notify(to, from, gid, IsGroupMessage,
           NoticeBody("invite", {{"fromid", std::to_string(from)}, {"fromname", users_[from].name},
                                 {"gid", std::to_string(gid)}, {"gname", g->name}},
                      XmlEscape(note)));
    return true;
}

// --- helpers under lock_ ---------------------------------------------------

int16_t StandinService::StatusOf(int32_t uid) const
{
    // The caller must hold lock_. Example: login sets status 2; with no authenticated call for
    // over 30 seconds this returns kOffline, and the next call restores 2.
    auto it = online_.find(uid);
    if (it == online_.end()) return kOffline;
    auto seen = lastSeen_.find(uid);
    if (seen == lastSeen_.end() || std::chrono::steady_clock::now() - seen->second > kOnlineFor) return kOffline;
    return it->second;
}

std::string StandinService::Now() const
{
    // Local time as "YYYY-MM-DD HH:MM:SS", 19 characters, which fits buf.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

void StandinService::Notify(int32_t to, int32_t from, int32_t gid, int32_t type, const std::string& content)
{
    // Queues a notice for `to`, stamped with the current time; params, extInt and extText keep
    // their defaults.
    PendingMessage m;
    m.fromid = from;
    m.toid = to;
    m.gid = gid;
    m.sendTime = Now();
    m.content = content;
    m.msgType = type;
    pending_[to].push_back(m);
}

// A user joined a group (already in its members): the others learn the new
// member ("joined"); the user gets the same notice under its own id, with the
// group's name and members, and so learns the whole group.
void StandinService::NotifyJoined(const SeedGroup& g, int32_t uid)
{
    // Members with no user record are listed with an empty name.
    std::string members;
    for (const auto& m : g.members) {
        auto u = users_.find(m.uid);
        members += "<user id=\"" + std::to_string(m.uid) + "\" name=\"" +
                   XmlEscape(u == users_.end() ? std::string() : u->second.name) + "\" carte=\"" + XmlEscape(m.carte) +
                   "\"/>";
    }
    auto joiner = users_.find(uid);
    const std::string body = NoticeBody("joined",
                                        {{"fromid", std::to_string(uid)},
                                         {"fromname", joiner == users_.end() ? std::string() : joiner->second.name},
                                         {"gid", std::to_string(g.gid)},
                                         {"gname", g.name}},
                                        members);
    // Every member, the joiner included, gets the same body.
    for (const auto& m : g.members) Notify(m.uid, uid, g.gid, IsUserAdd, body);
}

// A member leaves a group (quits or is removed): the members who stay see
// the member go ("delgroupuser"); the member sees the group go ("delgroup").
void StandinService::RemoveMember(SeedGroup& g, int32_t uid)
{
    // Removes every entry for uid. The leaver's own notice is queued even when uid was not a
    // member.
    g.members.erase(std::remove_if(g.members.begin(), g.members.end(), [&](const SeedMember& m) { return m.uid == uid; }),
                    g.members.end());
    for (const auto& m : g.members)
        Notify(m.uid, uid, g.gid, IsUserDelete, NoticeBody("delgroupuser", {{"fromid", std::to_string(uid)}}));
    Notify(uid, uid, g.gid, IsGroupQuit, NoticeBody("delgroup", {}));
}

SeedGroup* StandinService::FindGroup(int32_t gid)
{
    // The pointer stays valid across inserts into groups_, since map nodes do not move.
    auto it = groups_.find(gid);
    return it == groups_.end() ? nullptr : &it->second;
}

SeedMember* StandinService::FindMember(SeedGroup& g, int32_t uid)
{
    for (auto& m : g.members)
        if (m.uid == uid) return &m;
    return nullptr;
}

SeedUser* StandinService::FindUserByAccount(const std::string& account)
{
    // An empty account matches nobody, so users with empty phone or email are never found by it.
    // Users are checked in ascending id order and the first match wins. Example: "7" finds user 7
    // unless a lower id has phone or email "7".
    if (account.empty()) return nullptr;
    for (auto& u : users_)
        if (u.second.phone == account || u.second.email == account || std::to_string(u.first) == account)
            return &u.second;
    return nullptr;
}

void StandinService::AddFriendPair(int32_t a, int32_t b)
{
    // Each side is added only when absent, so repeating the call changes nothing; new entries get
    // an empty remark.
    auto add = [&](int32_t x, int32_t y) {
        auto& list = friends_[x];
        if (std::none_of(list.begin(), list.end(), [&](const Friend& f) { return f.uid == y; }))
            list.push_back({y, std::string()});
    };
    add(a, b);
    add(b, a);
}

void StandinService::RemoveFriend(int32_t a, int32_t b)
{
    // Removes only a's entry for b; b's list keeps a.
    auto& list = friends_[a];
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Friend& f) { return f.uid == b; }), list.end());
}

int32_t StandinService::SessionUser(const std::string& key, int32_t* code) const
{
    // code must be non-null. A known key gives its user; otherwise 0, with LOGIN_IN_OTHER for a
    // key replaced by a later login or by DropSession with elsewhere, and LOGIN_OUT_TIME for any
    // other.
    auto it = sessions_.find(key);
    if (it != sessions_.end()) {
        *code = SUCCESS;
        return it->second;
    }
    // A key taken over by a later login of the same account: logged in elsewhere.
    *code = replacedKeys_.count(key) ? LOGIN_IN_OTHER : LOGIN_OUT_TIME;
    return 0;
}

void StandinService::WriteUser(WireWriter& w, const SeedUser& u, int32_t gid, bool withGid) const
{
    // Fields 1 to 3 are always written and each optional string only when non-empty. Field 14 is
    // the live status from StatusOf, so lock_ must be held, and field 15 only when withGid. The
    // closing stop ends the struct the caller opened.
    w.FieldI32(1, u.id);
    w.FieldString(2, u.phone);
    w.FieldString(3, u.name);
    const std::pair<int16_t, const std::string*> optional[] = {
        {4, &u.culdate},  {5, &u.note},       {6, &u.gender}, {7, &u.birthday}, {8, &u.province},
        {9, &u.city},     {10, &u.interests}, {11, &u.email}, {12, &u.mobile},  {13, &u.imgTime},
    };
    for (const auto& f : optional)
        if (!f.second->empty()) w.FieldString(f.first, *f.second);
    w.FieldI32(14, StatusOf(u.id));
    if (withGid) w.FieldI32(15, gid);
    w.Stop();
}

void StandinService::WriteGroup(WireWriter& w, const SeedGroup& g, int32_t forUid) const
{
    // The viewer's isMaster value, 0 when not a member.
    int32_t role = 0;
    for (const auto& m : g.members)
        if (m.uid == forUid) role = m.isMaster;
    std::string masterName;
    auto master = users_.find(g.masterId);
    if (master != users_.end()) masterName = master->second.name;

    w.FieldI32(1, g.gid);
    w.FieldString(2, g.name);
    w.FieldI32(3, role);
    w.FieldI32(4, g.style);
    w.FieldI32(5, g.groupType);
    w.FieldI32(6, g.capacity);
    w.FieldBegin(kList, 7);
    int32_t known = 0;
    // Only members with a user record are written, so the announced count is taken over the same
    // set and matches the entries.
    for (const auto& m : g.members) known += users_.count(m.uid) ? 1 : 0;
    w.ListBegin(kStruct, known);
    for (const auto& m : g.members) {
        auto u = users_.find(m.uid);
        if (u == users_.end()) continue;
        // Each member entry: the user struct at 1, then isMaster at 2 and the member card at 3.
        w.FieldBegin(kStruct, 1);
        WriteUser(w, u->second, g.gid, true);
        w.FieldI32(2, m.isMaster);
        w.FieldString(3, m.carte);
        w.Stop();
    }
    w.FieldString(8, g.note);
    // Empty when the master id names no user.
    w.FieldString(9, masterName);
    w.FieldString(10, g.createTime);
    w.FieldI32(11, g.masterId);
    w.FieldString(12, g.groupClass);
    w.Stop();
}

void StandinService::WriteMessage(WireWriter& w, const PendingMessage& m) const
{
    w.FieldI32(1, m.fromid);
    w.FieldI32(2, m.toid);
    w.FieldI32(3, m.gid);
    w.FieldString(4, m.sendTime);
    w.FieldString(5, m.content);
    w.FieldBegin(kMap, 6);
    // The params map is written as string keys to string values, with its size announced first.
    w.MapBegin(kString, kString, static_cast<int32_t>(m.params.size()));
    for (const auto& p : m.params) {
        w.String(p.first);
        w.String(p.second);
    }
    w.FieldI32(7, m.msgType);
    w.FieldI32(8, m.extInt);
    w.FieldString(9, m.extText);
    w.Stop();
}

// --- the calls ---------------------------------------------------------------

StandinService::Reply StandinService::Dispatch(const std::string& method, const Value& args)
{
    // Runs with lock_ held (Answer takes it), and only after CheckArgs passed, so every listed
    // argument is present. The code, structReply and codeOnly helpers each fill reply.result and
    // return the reply.
    Reply reply;
    auto code = [&](int32_t c) {
        reply.result = CodeResult(c);
        return reply;
    };
    // Writes a result record holding a struct that body() fills.
    auto structReply = [&](auto body) {
        WireWriter w;
        w.FieldBegin(kStruct, 0);
        body(w);
        // body must end with its own stop, closing the reply struct; this stop closes the result
        // record.
        w.Stop();
        reply.result = w.Bytes();
        return reply;
    };
    auto codeOnly = [&](int32_t c) {
        reply.result = CodeOnlyStructResult(c);
        return reply;
    };

    // Needs no session and always succeeds, with an empty string as field 2.
    if (method == "authorize")
        return structReply([&](WireWriter& w) {
            w.FieldI32(1, SUCCESS);
            w.FieldString(2, std::string());
            w.Stop();
        });

    // Looks the account up, compares the password, then issues a new key. A previous key for the
    // same user is dropped and remembered, so calls still using it get LOGIN_IN_OTHER.
    if (method == "login") {
        const Value& login = *args.Field(1);
        SeedUser* u = FindUserByAccount(StrArg(login, 1));
        if (!u) return codeOnly(LOGIN_NO_REGISTER);
        if (u->password != StrArg(login, 2)) return codeOnly(LOGIN_PWD_ERR);
        auto old = currentKey_.find(u->id);
        if (old != currentKey_.end()) {
            sessions_.erase(old->second);
            replacedKeys_.insert(old->second);
        }
        char key[40];
        // The key is 24 hex characters: the user id in 8, then keyCounter_ times the constant in
        // 16 (wrapping in 64 bits). The counter makes each login's key differ; buf holds 40 bytes.
        std::snprintf(key, sizeof key, "%08x%016llx", static_cast<unsigned>(u->id),
                      static_cast<unsigned long long>(++keyCounter_ * 0x9E3779B97F4A7C15ull));
        sessions_[key] = u->id;
        currentKey_[u->id] = key;
        // Status 2 counts as online in StatusOf until a heartbeat sends another value.
        online_[u->id] = 2;
        lastSeen_[u->id] = std::chrono::steady_clock::now();
        const SeedUser& user = *u;
        return structReply([&](WireWriter& w) {
            w.FieldI32(1, SUCCESS);
            w.FieldBegin(kStruct, 2);
            WriteUser(w, user, 0, false);
            w.FieldString(3, key);
            w.Stop();
        });
    }

    // Needs no session: it only reports whether the account exists.
    if (method == "GetPwd") return code(FindUserByAccount(StrArg(args, 1)) ? SUCCESS : LOGIN_NO_REGISTER);

    // Every other call carries the session key first.
    int32_t status = SUCCESS;
    int32_t me = SessionUser(StrArg(args, 1), &status);
    const MethodSpec* spec = FindMethod(method);
    // spec is non-null because Answer already found the method. A bad key is answered in the
    // method's own result shape.
    if (status != SUCCESS) return spec->structResult ? codeOnly(status) : code(status);
    // Any authenticated call keeps the user online, not only heartbeats.
    lastSeen_[me] = std::chrono::steady_clock::now();

    if (method == "getFriendList") {
        // operator[] creates an empty list for a user with no friends.
        const auto& list = friends_[me];
        return structReply([&](WireWriter& w) {
            w.FieldI32(1, SUCCESS);
            w.FieldBegin(kList, 2);
            int32_t n = 0;
            // Friends without a user record are skipped, and the announced count is taken over the
            // same set.
            for (const auto& f : list) n += users_.count(f.uid) ? 1 : 0;
            w.ListBegin(kStruct, n);
            for (const auto& f : list) {
                auto u = users_.find(f.uid);
                if (u == users_.end()) continue;
                w.FieldBegin(kStruct, 1);
                // The gid argument is 1 with withGid true, so each friend's field 15 is 1.
                WriteUser(w, u->second, 1, true);
                w.FieldString(2, f.remark);
                w.Stop();
            }
            w.Stop();
        });
    }

    if (method == "getGroupList" || method == "searchGroupList") {
        std::vector<const SeedGroup*> found;
        // searchGroupList matches a name containing the search text or a decimal gid equal to it,
        // regardless of membership; getGroupList returns the caller's groups.
        std::string search = method == "searchGroupList" ? StrArg(args, 2) : std::string();
        for (const auto& g : groups_) {
            bool member = std::any_of(g.second.members.begin(), g.second.members.end(),
                                      [&](const SeedMember& m) { return m.uid == me; });
            if (method == "getGroupList" ? member
                                         : (Contains(g.second.name, search) || std::to_string(g.first) == search))
                found.push_back(&g.second);
        }
        return structReply([&](WireWriter& w) {
            w.FieldI32(1, SUCCESS);
            // Field 2 is the number of groups found; all of them are listed, with no paging.
            w.FieldI32(2, static_cast<int32_t>(found.size()));
            w.FieldBegin(kList, 3);
            w.ListBegin(kStruct, static_cast<int32_t>(found.size()));
            for (const SeedGroup* g : found) WriteGroup(w, *g, me);
            w.Stop();
        });
    }

    if (method == "getBlackList") {
        // Ids come out in ascending order because the black list is a set.
        const auto& black = blacks_[me];
        return structReply([&](WireWriter& w) {
            w.FieldI32(1, SUCCESS);
            w.FieldBegin(kList, 2);
            w.ListBegin(kI32, static_cast<int32_t>(black.size()));
            for (int32_t id : black) w.I32(id);
            w.Stop();
        });
    }

    if (method == "MaintainOnline") {
        // Stores the status the client reports; a 0 here makes the user read as offline at once.
        online_[me] = static_cast<int16_t>(args.Field(2)->i);
        std::vector<PendingMessage> msgs;
        // The queue is emptied here, before the reply is written.
        msgs.swap(pending_[me]);
        HeartbeatAnswer logged;
        logged.uid = me;
        // first is where these messages start in fetched_. Example: 3 already fetched and 2 handed
        // out now give first 3, count 2, and fetched_ grows to 5.
        logged.first = fetched_[me].size();
        logged.count = msgs.size();
        heartbeats_.push_back(logged);
        const int heartbeat = static_cast<int>(heartbeats_.size() - 1);
        fetched_[me].insert(fetched_[me].end(), msgs.begin(), msgs.end());
        // The states of the user's friends and fellow group members.
        std::set<int32_t> contacts;
        // Each contact appears once, however many groups or friendships link it to the caller.
        for (const auto& f : friends_[me]) contacts.insert(f.uid);
        for (const auto& g : groups_)
            if (std::any_of(g.second.members.begin(), g.second.members.end(),
                            [&](const SeedMember& m) { return m.uid == me; }))
                for (const auto& m : g.second.members)
                    if (m.uid != me) contacts.insert(m.uid);
        reply.heartbeat = heartbeat;
        return structReply([&](WireWriter& w) {
            w.FieldI32(1, SUCCESS);
            w.FieldBegin(kList, 2);
            w.ListBegin(kStruct, static_cast<int32_t>(msgs.size()));
            for (const auto& m : msgs) WriteMessage(w, m);
            w.FieldBegin(kMap, 3);
            w.MapBegin(kI32, kI16, static_cast<int32_t>(contacts.size()));
            for (int32_t id : contacts) {
                w.I32(id);
                w.I16(StatusOf(id));
            }
            w.Stop();
        });
    }

    if (method == "exit") {
        // The key is removed without being remembered, so later calls with it get LOGIN_OUT_TIME.
        sessions_.erase(StrArg(args, 1));
        currentKey_.erase(me);
        online_.erase(me);
        return code(SUCCESS);
    }

    if (method == "SendUserMsg") {
        int32_t to = I32Arg(args, 3);
        // An unknown recipient gives PARA_ERROR; no friendship is needed.
        if (!users_.count(to)) return code(PARA_ERROR);
        // A recipient who has black-listed the sender never sees the message.
        if (!blacks_[to].count(me)) {
            PendingMessage m;
            m.fromid = me;
            m.toid = to;
            // Argument 4 is stored as the message's gid.
            m.gid = I32Arg(args, 4);
            m.sendTime = Now();
            m.content = StrArg(args, 5);
            m.msgType = IsUserMessage;
            pending_[to].push_back(m);
        }
        // The sender gets SUCCESS even when the black list dropped the message.
        return code(SUCCESS);
    }

    if (method == "SendGroupMsg") {
        SeedGroup* g = FindGroup(I32Arg(args, 3));
        // The sender must be a member; every other member gets a copy.
        if (!g || !FindMember(*g, me)) return code(PARA_ERROR);
        for (const auto& member : g->members)
            if (member.uid != me) {
                PendingMessage m;
                m.fromid = me;
                m.toid = member.uid;
                m.gid = g->gid;
                m.sendTime = Now();
                m.content = StrArg(args, 4);
                m.msgType = IsGroupMessage;
                pending_[member.uid].push_back(m);
            }
        return code(SUCCESS);
    }

    if (method == "MoveUserToBlack") {
        int32_t other = I32Arg(args, 3);
        // other is not checked against users_; only the caller's own friend entry is removed.
        blacks_[me].insert(other);
        RemoveFriend(me, other);
        return code(SUCCESS);
    }

    if (method == "GetUserInfo") {
        // A user that does not exist gives SEARCH_USER_NO_FOUND in a code-only struct; argument 3
        // is written as the user's field 15.
        auto u = users_.find(I32Arg(args, 2));
        if (u == users_.end()) return codeOnly(SEARCH_USER_NO_FOUND);
        int32_t gid = I32Arg(args, 3);
        return structReply([&](WireWriter& w) {
            w.FieldI32(1, SUCCESS);
            w.FieldBegin(kStruct, 2);
            WriteUser(w, u->second, gid, true);
            w.Stop();
        });
    }

    // A member joins a group: the owner accepted a request (DealJoinGroupResp,
    // toid the requester) or the user accepted an invitation (DealInviteGroupResp).
    auto join = [&](int32_t uid, int32_t gid) {
        // Shared by both accept calls; returns the code to send.
        SeedGroup* g = FindGroup(gid);
        if (!g || !users_.count(uid)) return PARA_ERROR;
        if (FindMember(*g, uid)) return JOIN_GROUP_IS_MEMEBER;
        g->members.push_back({uid, 0, std::string()});
        NotifyJoined(*g, uid);
        return SUCCESS;
    };
    // Argument 3 is the requester and argument 4 the group.
    if (method == "DealJoinGroupResp") return code(join(I32Arg(args, 3), I32Arg(args, 4)));
    // The caller joins the group named by argument 4.
    if (method == "DealInviteGroupResp") return code(join(me, I32Arg(args, 4)));

    if (method == "DeleteGroup") {
        int32_t gid = I32Arg(args, 2);
        SeedGroup* g = FindGroup(gid);
        // The caller must be a member of the group.
        if (!g || !FindMember(*g, me)) return code(PARA_ERROR);
        // For a quit, masterId is left as it was even when the owner leaves.
        if (I32Arg(args, 3) == 4) {  // dissolve: the owner only
            if (g->masterId != me) return code(FAIL);
            for (const auto& m : g->members)
                if (m.uid != me) Notify(m.uid, me, gid, IsGroupDelete, NoticeBody("delgroup", {}));
            // Erased after the loop because g points into groups_ and erasing invalidates it.
            groups_.erase(gid);
        } else {  // quit: the others see a member leave
            RemoveMember(*g, me);
        }
        return code(SUCCESS);
    }

    if (method == "DeleteUser") {
        int32_t other = I32Arg(args, 2);
        SeedGroup* g = FindGroup(I32Arg(args, 3));
        // Example: group id 0 names no group, so other is removed from the caller's friend list
        // only.
        if (!g) {  // not a group: a friend is removed
            RemoveFriend(me, other);
            return code(SUCCESS);
        }
        SeedMember* self = FindMember(*g, me);
        // The caller must be a member with a nonzero isMaster, and the target must be a member.
        if (!self || self->isMaster == 0 || !FindMember(*g, other)) return code(FAIL);
        RemoveMember(*g, other);
        return code(SUCCESS);
    }

    // The user is found by the phone in struct field 2, and struct field 1 is not read. An unknown
    // phone creates a user whose password is the phone, then adds them as a plain member and
    // queues join notices.
    if (method == "importGroupUser" || method == "addGroupUser") {
        SeedGroup* g = FindGroup(I32Arg(args, 2));
        if (!g) return code(JOIN_GROUP_NOT_EXIST);
        const Value& user = *args.Field(3);
        std::string phone = StrArg(user, 2);
        if (phone.empty()) return code(PARA_ERROR);
        SeedUser* u = FindUserByAccount(phone);
        if (!u) {
            SeedUser n;
            n.id = nextUserId_++;
            n.phone = phone;
            n.name = StrArg(user, 3);
            n.email = StrArg(user, 11);
            n.password = phone;
            // u points into users_; map nodes stay put across later inserts.
            u = &(users_[n.id] = n);
        }
        if (FindMember(*g, u->id)) return code(ADD_GROUP_USER_IS_EXIST);
        g->members.push_back({u->id, 0, std::string()});
        NotifyJoined(*g, u->id);
        // With argument 5 equal to 1, importGroupUser also makes the caller and the user friends
        // on both sides.
        if (method == "importGroupUser" && I32Arg(args, 5) == 1) AddFriendPair(me, u->id);
        return code(SUCCESS);
    }

    if (method == "editGroupStyle" || method == "editGroupInfo") {
        SeedGroup* g = FindGroup(I32Arg(args, 2));
        if (!g) return code(JOIN_GROUP_NOT_EXIST);
        SeedMember* self = FindMember(*g, me);
        // Only members with a nonzero isMaster may edit.
        if (!self || self->isMaster == 0) return code(FAIL);
        if (method == "editGroupStyle") {
            // The i16 argument is stored as the style.
            g->style = static_cast<int16_t>(args.Field(3)->i);
        } else {
            g->name = StrArg(args, 3);
            g->note = StrArg(args, 4);
            g->style = static_cast<int16_t>(args.Field(5)->i);
            g->groupClass = StrArg(args, 6);
        }
        return code(SUCCESS);
    }

    if (method == "editGroupIsMaster") {
        SeedGroup* g = FindGroup(I32Arg(args, 2));
        // Only the owner in masterId may change roles, including their own.
        if (!g || g->masterId != me) return code(FAIL);
        SeedMember* m = FindMember(*g, I32Arg(args, 3));
        if (!m) return code(PARA_ERROR);
        // Stores the i16 argument as the member's role value.
        m->isMaster = static_cast<int16_t>(args.Field(4)->i);
        return code(SUCCESS);
    }

    // The caller becomes owner and only member with isMaster 1, and capacity is 200. The reply
    // carries the whole group as the caller sees it.
    if (method == "createGroup") {
        SeedGroup g;
        g.gid = nextGroupId_++;
        g.name = StrArg(args, 2);
        g.groupClass = StrArg(args, 3);
        g.style = static_cast<int16_t>(args.Field(4)->i);
        g.note = StrArg(args, 5);
        g.capacity = 200;
        g.masterId = me;
        g.createTime = Now();
        g.members.push_back({me, 1, std::string()});
        // The reply is written from the stored copy.
        const SeedGroup& stored = groups_[g.gid] = g;
        return structReply([&](WireWriter& w) {
            w.FieldI32(1, SUCCESS);
            w.FieldBegin(kStruct, 2);
            WriteGroup(w, stored, me);
            w.Stop();
        });
    }

    if (method == "getGroupInfo") {
        const SeedGroup* g = FindGroup(I32Arg(args, 2));
        // No membership is needed to read a group.
        if (!g) return codeOnly(JOIN_GROUP_NOT_EXIST);
        return structReply([&](WireWriter& w) {
            w.FieldI32(1, SUCCESS);
            w.FieldBegin(kStruct, 2);
            WriteGroup(w, *g, me);
            w.Stop();
        });
    }

    if (method == "joinGroupUser") {
        SeedGroup* g = FindGroup(I32Arg(args, 2));
        if (!g) return code(JOIN_GROUP_NOT_EXIST);
        if (FindMember(*g, me)) return code(JOIN_GROUP_IS_MEMEBER);
        // Neither state nor notices change; the user becomes a member through DealJoinGroupResp.
        return code(SUCCESS);  // the owner decides later
    }

    if (method == "addFriend") {
        int32_t other = I32Arg(args, 2);
        // Unknown users give SEARCH_USER_NO_FOUND and existing friends ADD_FRIEND_IS_FRIEND;
        // otherwise both sides are added at once.
        if (!users_.count(other)) return code(SEARCH_USER_NO_FOUND);
        auto& list = friends_[me];
        if (std::any_of(list.begin(), list.end(), [&](const Friend& f) { return f.uid == other; }))
            return code(ADD_FRIEND_IS_FRIEND);
        AddFriendPair(me, other);
        // The other side takes the requester as a friend on its next heartbeat.
        const SeedUser& self = users_[me];
        Notify(other, me, 0, IsFriendAdd,
               NoticeBody("addfriend", {{"fromid", std::to_string(me)}, {"fromphone", self.phone}, {"fromname", self.name}}));
        return code(SUCCESS);
    }

    if (method == "deleteFriend") {
        // Only the caller's side is removed.
        RemoveFriend(me, I32Arg(args, 2));
        return code(SUCCESS);
    }

    if (method == "editFriendRemark") {
        // SUCCESS even when argument 2 is not a friend; nothing changes then.
        for (auto& f : friends_[me])
            if (f.uid == I32Arg(args, 2)) f.remark = StrArg(args, 3);
        return code(SUCCESS);
    }

    if (method == "editUserInfo") {
        SeedUser& u = users_[me];
        const Value& user = *args.Field(2);
        // An empty name is ignored, so the name can never be cleared this way.
        if (!StrArg(user, 3).empty()) u.name = StrArg(user, 3);
        const std::pair<int16_t, std::string*> optional[] = {
            {4, &u.culdate},  {5, &u.note},       {6, &u.gender}, {7, &u.birthday}, {8, &u.province},
            {9, &u.city},     {10, &u.interests}, {11, &u.email}, {12, &u.mobile},  {13, &u.imgTime},
        };
        for (const auto& f : optional)
            if (user.Field(f.first)) *f.second = StrArg(user, f.first);
        return code(SUCCESS);
    }

    if (method == "modifyPassword") {
        SeedUser& u = users_[me];
        // Argument 2 must match the current password; argument 3 becomes the new one.
        if (u.password != StrArg(args, 2)) return code(LOGIN_PWD_ERR);
        u.password = StrArg(args, 3);
        return code(SUCCESS);
    }

    if (method == "searchUserList") {
        std::string key = StrArg(args, 2);
        // Pages are 1-based, and a page or size below 1 becomes 1.
        int32_t page = std::max(1, I32Arg(args, 3)), size = std::max(1, I32Arg(args, 4));
        std::vector<const SeedUser*> found;
        // Matches a name containing the key, or an exact phone, decimal id or non-empty email.
        for (const auto& u : users_)
            if (Contains(u.second.name, key) || u.second.phone == key || std::to_string(u.first) == key ||
                (!u.second.email.empty() && u.second.email == key))
                found.push_back(&u.second);
        // Example: 25 matches, page 3, size 10 give from 20 and to 25, so five users. Page 4
        // clamps from to 25 and gives an empty page still marked SUCCESS with total 25.
        size_t from = std::min(found.size(), static_cast<size_t>(page - 1) * static_cast<size_t>(size));
        size_t to = std::min(found.size(), from + static_cast<size_t>(size));
        return structReply([&](WireWriter& w) {
            // SEARCH_USER_NO_FOUND only when nothing matched at all, not for a page past the end.
            w.FieldI32(1, found.empty() ? SEARCH_USER_NO_FOUND : SUCCESS);
            w.FieldI32(2, static_cast<int32_t>(found.size()));
            w.FieldBegin(kList, 3);
            w.ListBegin(kStruct, static_cast<int32_t>(to - from));
            for (size_t k = from; k < to; ++k) WriteUser(w, *found[k], 0, false);
            w.Stop();
        });
    }

    if (method == "getUnreadedMsgList") {
        // Reads the queue without emptying it and leaves fetched_ as it is, unlike MaintainOnline.
        const auto& msgs = pending_[me];
        return structReply([&](WireWriter& w) {
            w.FieldI32(1, SUCCESS);
            w.FieldBegin(kList, 2);
            w.ListBegin(kStruct, static_cast<int32_t>(msgs.size()));
            for (const auto& m : msgs) WriteMessage(w, m);
            w.Stop();
        });
    }

    // resetPassword, SetBotherDay, sendFriendNotifyMsg, sendGroupNotifyMsg,
    // setMessageReaded: accepted and done.
    return code(SUCCESS);
}

// --- replies built to cost memory -----------------------------------------

namespace {

// Members per group of the nested reply: as many as a list may announce.
const int32_t kMembersPerGroup = 100000;

// A getGroupList reply of `groups` groups, each written by `group`.
template <class Group> std::string GroupListReply(int32_t groups, Group group)
{
    // A complete framed reply with seqid 0, built without any call or state. The callback writes a
    // group's fields and this loop adds each group's stop. The two stops after the loop close the
    // reply struct and then the result record.
    WireWriter w;
    w.MessageBegin("getGroupList", kReply, 0);
    w.FieldBegin(kStruct, 0);
    w.FieldI32(1, SUCCESS);
    w.FieldI32(2, groups);
    w.FieldBegin(kList, 3);
    w.ListBegin(kStruct, groups);
    for (int32_t g = 0; g < groups; ++g) {
        group(w);
        w.Stop();
    }
    w.Stop();
    w.Stop();
    return w.Frame();
}

// Groups of about this many bytes each fill `bytes`: at least one.
int32_t GroupsIn(size_t bytes, size_t perGroup)
{
    // Example: 1,000,000 bytes at 100,009 per group give 9 groups; anything under one group's size
    // still gives 1.
    return static_cast<int32_t>(std::max<size_t>(1, bytes / perGroup));
}

}  // namespace

std::string NestedGroupListReply(size_t bytes)
{
    // A member list: field header, list header, one stop byte per member;
    // then the group's own stop byte.
    const size_t perGroup = 3 + 5 + kMembersPerGroup + 1;
    return GroupListReply(GroupsIn(bytes, perGroup), [](WireWriter& w) {
        w.FieldBegin(kList, 7);
        w.ListBegin(kStruct, kMembersPerGroup);
        // Each member entry is a lone stop byte, an empty struct, so a group costs one byte per
        // announced member while a decoder that builds a member object per entry holds 100000 of
        // them.
        for (int32_t m = 0; m < kMembersPerGroup; ++m) w.Stop();
    });
}

std::string FlatGroupListReply(size_t bytes)
{
    // As many groups as the nested reply, each as long, its bytes in its name.
    const size_t perGroup = 3 + 5 + kMembersPerGroup + 1;
    // 100009 - 3 - 4 - 1 = 100001 'x' characters, taking the string field's header and length as 7
    // bytes plus the group's stop byte.
    const std::string name(perGroup - 3 - 4 - 1, 'x');
    return GroupListReply(GroupsIn(bytes, perGroup), [&name](WireWriter& w) { w.FieldString(2, name); });
}

}  // namespace standin
