#include "Lum/session/ServiceConnection.h"

#include "platform/config.h"

#include <thrift/TConfiguration.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>
#include <thrift/transport/TVirtualTransport.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

using apache::thrift::TConfiguration;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocol;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;
using apache::thrift::transport::TFramedTransport;
using apache::thrift::transport::TSocket;
using apache::thrift::transport::TTransport;
using apache::thrift::transport::TTransportException;
using apache::thrift::transport::TVirtualTransport;

namespace {

std::mutex g_timeoutsLock;
ServiceTimeouts g_timeouts;

// ---------------------------------------------------------------- the call's deadline

// The socket under one deadline for the whole call: every wait (connecting,
// sending, each read of the reply) lasts at most the socket's own time-out
// and at most what is left of the call, and a wait that would start after
// the deadline ends the call. A service that sends its reply a byte now and
// then is never silent long enough for the time-out of one read, and would
// otherwise keep the call, its worker and its socket for ever.
class CDeadlineTransport : public TVirtualTransport<CDeadlineTransport> {
public:
    CDeadlineTransport(std::shared_ptr<TSocket> socket, const ServiceTimeouts& timeouts)
        : TVirtualTransport(socket->getConfiguration()), m_socket(std::move(socket)), m_timeouts(timeouts)
    {
    }

    bool isOpen() const override { return m_socket->isOpen(); }
    bool peek() override { return m_socket->peek(); }
    // The call's time starts with the connection.
    void open() override
    {
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeouts.callMs);
        m_socket->setConnTimeout(Wait(m_timeouts.connectMs));
        m_socket->open();
    }
    void close() override { m_socket->close(); }
    void flush() override { m_socket->flush(); }

    uint32_t read(uint8_t* buf, uint32_t len)
    {
        m_socket->setRecvTimeout(Wait(m_timeouts.recvMs));
        return m_socket->read(buf, len);
    }
    void write(const uint8_t* buf, uint32_t len)
    {
        m_socket->setSendTimeout(Wait(m_timeouts.sendMs));
        m_socket->write(buf, len);
    }

private:
    // How long the next wait may last: the socket's own time-out (0: none),
    // cut to what is left of the call.
    int Wait(int ownMs) const
    {
        if (m_timeouts.callMs <= 0) return ownMs;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            throw TTransportException(TTransportException::TIMED_OUT,
                                      "the call took longer than " + std::to_string(m_timeouts.callMs) + " ms");
        return ownMs > 0 && ownMs < left ? ownMs : static_cast<int>(left);
    }

    std::shared_ptr<TSocket> m_socket;
    const ServiceTimeouts m_timeouts;
    std::chrono::steady_clock::time_point m_deadline;
};

// ---------------------------------------------------------------- what a reply may build

// The largest record a reply lists: every element of a list of records takes
// at least this much (a list is sized to its count before it is read).
constexpr uint64_t kLargestRecord = std::max({sizeof(lum_thrift::StructUser), sizeof(lum_thrift::StructFriend),
                                              sizeof(lum_thrift::StructGroupUser), sizeof(lum_thrift::StructGroup),
                                              sizeof(lum_thrift::StructMessage)});
// One entry of the largest map a reply holds (text to text): the tree node's
// four words, key and value, and the allocator's two words.
constexpr uint64_t kMapEntry = 6 * sizeof(void*) + 2 * sizeof(std::string);
// Texts up to this long live inside their string object.
const size_t kInlineText = std::string().capacity();

// The binary protocol, counting what the generated readers build from one
// reply and refusing the reply once that passes the bound of its frame. The
// readers size each list to the count it announces and then read a record
// into every element, so a reply of empty records (one byte each on the
// wire) would build a whole record in memory for every byte received. What
// is counted, before it is built:
//   - a list or set: its count times one element (a record of the largest
//     kind where the list says its elements are records);
//   - a map: its count times one entry of the largest kind;
//   - a text too long to live inside its string: its length.
// Values skipped as unknown build nothing and are not counted. A record read
// where the reply announced values of another kind (elements announced as
// bytes, read as records) is refused, so that no element is counted smaller
// than it is built.
class CBoundedProtocol : public TBinaryProtocol {
public:
    CBoundedProtocol(const std::shared_ptr<TTransport>& transport, const ServiceLimits& limits)
        : TBinaryProtocol(transport, limits.maxStringBytes, limits.maxContainerElements, /*strict_read=*/false,
                          /*strict_write=*/true),
          m_limits(limits)
    {
        StartReply(0);
    }

    uint32_t readMessageBegin_virt(std::string& name, TMessageType& type, int32_t& seqid) override
    {
        const uint32_t header = TBinaryProtocol::readMessageBegin(name, type, seqid);
        // The frame is in the transport's buffer now: what is left of it
        // after the header.
        uint32_t rest = 0;
        getTransport()->borrow(nullptr, &rest);
        StartReply(static_cast<uint64_t>(header) + rest);
        return header;
    }

    uint32_t readStructBegin_virt(std::string& name) override
    {
        if (!m_open.empty() && !m_open.back())
            throw TProtocolException(TProtocolException::INVALID_DATA,
                                     "the reply holds a record where it announced other values");
        m_open.push_back(true);  // a record's fields may be records
        return TBinaryProtocol::readStructBegin(name);
    }
    uint32_t readStructEnd_virt() override { return Close(TBinaryProtocol::readStructEnd()); }

    uint32_t readListBegin_virt(TType& elemType, uint32_t& size) override
    {
        const uint32_t read = TBinaryProtocol::readListBegin(elemType, size);
        Elements(elemType, size);
        return read;
    }
    uint32_t readListEnd_virt() override { return Close(TBinaryProtocol::readListEnd()); }

    uint32_t readSetBegin_virt(TType& elemType, uint32_t& size) override
    {
        const uint32_t read = TBinaryProtocol::readSetBegin(elemType, size);
        Elements(elemType, size);
        return read;
    }
    uint32_t readSetEnd_virt() override { return Close(TBinaryProtocol::readSetEnd()); }

    uint32_t readMapBegin_virt(TType& keyType, TType& valType, uint32_t& size) override
    {
        const uint32_t read = TBinaryProtocol::readMapBegin(keyType, valType, size);
        Count(size, kMapEntry);
        m_open.push_back(keyType == apache::thrift::protocol::T_STRUCT || valType == apache::thrift::protocol::T_STRUCT);
        return read;
    }
    uint32_t readMapEnd_virt() override { return Close(TBinaryProtocol::readMapEnd()); }

    uint32_t readString_virt(std::string& str) override { return Text(TBinaryProtocol::readString(str), str); }
    uint32_t readBinary_virt(std::string& str) override { return Text(TBinaryProtocol::readBinary(str), str); }

private:
    void StartReply(uint64_t frameBytes)
    {
        m_bound = static_cast<uint64_t>(m_limits.decodedBytesAllowance) +
                  static_cast<uint64_t>(m_limits.decodedBytesPerFrameByte) * frameBytes;
        m_built = 0;
        m_open.clear();
    }

    static uint64_t ElementBytes(TType type)
    {
        switch (type) {
        case apache::thrift::protocol::T_STRUCT:
            return kLargestRecord;
        case apache::thrift::protocol::T_STRING:
            return sizeof(std::string);
        case apache::thrift::protocol::T_LIST:
        case apache::thrift::protocol::T_SET:
        case apache::thrift::protocol::T_MAP:
            return sizeof(std::map<int, int>);
        default:
            return sizeof(int64_t);
        }
    }

    void Count(uint64_t elements, uint64_t each)
    {
        m_built += elements * each;
        if (m_built > m_bound)
            throw TProtocolException(TProtocolException::SIZE_LIMIT,
                                     "the reply would take more than " + std::to_string((m_bound + (1 << 20) - 1) >> 20) +
                                         " MB of memory to hold");
    }

    // A list or set of `size` elements of `type` about to be built.
    void Elements(TType type, uint32_t size)
    {
        Count(size, ElementBytes(type));
        m_open.push_back(type == apache::thrift::protocol::T_STRUCT);
    }

    uint32_t Text(uint32_t read, const std::string& str)
    {
        if (str.capacity() > kInlineText) Count(1, str.capacity() + 1);
        return read;
    }

    uint32_t Close(uint32_t read)
    {
        if (!m_open.empty()) m_open.pop_back();
        return read;
    }

    const ServiceLimits m_limits;
    uint64_t m_bound = 0;
    uint64_t m_built = 0;
    // The records, lists and maps being read, innermost last: whether a
    // record may come next directly inside.
    std::vector<bool> m_open;
};

}  // namespace

ServiceTimeouts GetServiceTimeouts()
{
    std::lock_guard<std::mutex> lock(g_timeoutsLock);
    return g_timeouts;
}

void SetServiceTimeouts(const ServiceTimeouts& timeouts)
{
    std::lock_guard<std::mutex> lock(g_timeoutsLock);
    g_timeouts = timeouts;
}

std::shared_ptr<TConfiguration> MakeServiceConfiguration(const ServiceLimits& limits)
{
    return std::make_shared<TConfiguration>(limits.maxFrameBytes, limits.maxFrameBytes);
}

std::shared_ptr<TProtocol> MakeServiceProtocol(const std::shared_ptr<TTransport>& framed,
                                               const ServiceLimits& limits)
{
    // Strict writing (versioned message header), lenient reading (both header
    // forms accepted), with the size limits and the bound on what a reply
    // builds.
    return std::make_shared<CBoundedProtocol>(framed, limits);
}

CServiceConnection::CServiceConnection() : CServiceConnection(GetEndpointConfig(), GetServiceTimeouts()) {}

CServiceConnection::CServiceConnection(const ServiceTimeouts& timeouts)
    : CServiceConnection(GetEndpointConfig(), timeouts)
{
}

CServiceConnection::CServiceConnection(const EndpointConfig& config, const ServiceTimeouts& timeouts)
    : CServiceConnection(config.serviceHost.GetString(), config.servicePort, timeouts)
{
}

CServiceConnection::CServiceConnection(const std::string& host, int port)
    : CServiceConnection(host, port, GetServiceTimeouts())
{
}

CServiceConnection::CServiceConnection(const std::string& host, int port, const ServiceTimeouts& timeouts,
                                       const ServiceLimits& limits)
{
    std::shared_ptr<TConfiguration> config = MakeServiceConfiguration(limits);
    m_socket = std::make_shared<TSocket>(host, port, config);
    // The socket's time-outs are set before each wait, cut to the call's deadline.
    auto timed = std::make_shared<CDeadlineTransport>(m_socket, timeouts);
    m_transport = std::make_shared<TFramedTransport>(timed, config);
    m_protocol = MakeServiceProtocol(m_transport, limits);
    m_client = std::make_unique<lum_thrift::LumServiceClient>(m_protocol);
}

CServiceConnection::~CServiceConnection()
{
    // Release in the reverse order of construction; the client never closes
    // the transport itself.
    try {
        Close();
    } catch (...) {
        // Closing a broken connection may fail; there is nothing left to do.
    }
    m_client.reset();
    m_protocol.reset();
    m_transport.reset();
    m_socket.reset();
}

void CServiceConnection::Open()
{
    m_transport->open();
}

void CServiceConnection::Close()
{
    if (m_transport && m_transport->isOpen()) m_transport->close();
}

bool CServiceConnection::IsOpen() const
{
    return m_transport && m_transport->isOpen();
}
